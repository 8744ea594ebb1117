// Files named in the load options, and the initial RAM disk.
#include <gmock/gmock.h>

#include "include/option_state.h"
#include "lib/address.h"
#include "stub/services/files.h"
#include "stub/services/initrd.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

using testing::ElementsAre;

const bytes FILE_A = noise(3000, 1);
const bytes FILE_B = noise(2000, 2);

void add_files(fake_firmware& firmware, const std::u16string& options) {
    firmware.set_load_options(options);
    firmware.add_text_converter();
    firmware.boot_volume().files = {{u"a", {FILE_A}},
                                    {u"dir\\b", {FILE_B}},
                                    {u"t\tb", {ascii("tab")}},
                                    {u"empty", {}},
                                    {u"", {ascii("root")}},
                                    {std::u16string(255, u'n'), {ascii("long")}},
                                    {u"short", {FILE_A, 3001}},
                                    {u"dir", {FILE_A, {}, true}},
                                    {u"huge", {FILE_A, 0x100000bb8}},
                                    {u"large", {FILE_A, 0xfffff448}}};
    firmware.add_volume(u'B').files = {{u"\\x\\a", {ascii("other")}}};
}

struct loaded {
    EFI_STATUS status;
    bytes data;
};

/// Also checks that nothing but the result stays allocated or open.
loaded load(fake_firmware& firmware, uint32_t soft_limit = 0xffffffff,
            uint32_t hard_limit = 0xffffffff) {
    uint32_t address = 1;
    uint32_t size = 1;
    const EFI_STATUS status = load_files_named_in_options(firmware.image, u"dtb=", soft_limit,
                                                          hard_limit, &address, &size);
    if (status != EFI_SUCCESS) {
        EXPECT_EQ(address + size, status == EFI_NOT_READY ? 0u : 2u);
        EXPECT_EQ(firmware.leftovers(), "");
        return {status, {}};
    }
    EXPECT_EQ(firmware.leftovers(),
              "pages " + hex(address) + "+" + hex(align_up(size, 4096)) + ";");
    return {status, bytes_at(pointer_to(address), size)};
}

TEST(Files, AreFoundByTheirKeyAndJoinedInOrder) {
    const std::pair<std::u16string, bytes> cases[] = {
        {u"DTB=a dtb a dtb=", {}},
        {u"dtb=empty dtb=empty", {}},
        {u"dtb=/\\dir/b dtb=empty dtb=a dtb=t\tb", FILE_B + FILE_A + ascii("tab")},
        {std::u16string(u"xdtb=a\ndtb=a\0dtb=a", 18), FILE_A + FILE_A + FILE_A},
        {u"dtb= a", ascii("root")},
        {u"dtb=" + std::u16string(255, u'n') + u"dtb=a", ascii("long") + FILE_A},
        {u"dtb=B:\\x\\a dtb=a", ascii("other") + FILE_A},
    };
    for (const auto& [options, data] : cases) {
        fake_firmware firmware;
        add_files(firmware, options);
        const loaded result = load(firmware);
        EXPECT_EQ(result.status, data.empty() ? EFI_NOT_READY : EFI_SUCCESS);
        EXPECT_EQ(result.data, data);
        EXPECT_EQ(firmware.console, "");
        EXPECT_LE(firmware.count("LocateProtocol"), 1u);
    }
}

TEST(Files, AFailureGivesEverythingBack) {
    const std::string no_memory = "ERROR: Failed to allocate memory for files";
    const struct {
        std::u16string second_name;
        std::string message;
        EFI_STATUS status;
        const char* failing_call = "";
        size_t nth = 2;
    } cases[] = {
        {u"é/c", "ERROR: Failed to open file: ?\\c", EFI_NOT_FOUND},
        {u"C:a", "ERROR: Failed to open file: C:a", EFI_NOT_FOUND},
        {u"B:", "WARNING: Unexpected device path node type: (7f, ff)", EFI_LOAD_ERROR},
        {u"short", "ERROR: Failed to read file", EFI_LOAD_ERROR},
        {u"dir", "ERROR: Failed to read file", EFI_LOAD_ERROR},
        {u"huge", no_memory, EFI_OUT_OF_RESOURCES},
        {u"large", no_memory, EFI_OUT_OF_RESOURCES},
        {u"a", "ERROR: Failed to handle fs_proto", EFI_DEVICE_ERROR, "HandleProtocol"},
        {u"a", "ERROR: Failed to open volume", EFI_DEVICE_ERROR, "OpenVolume"},
        {u"B:\\x\\a", "ERROR: Failed to open volume", EFI_DEVICE_ERROR, "OpenVolume"},
        {u"a", "ERROR: Failed to get file info", EFI_DEVICE_ERROR, "GetInfo"},
        {u"a", no_memory, EFI_DEVICE_ERROR, "AllocatePages"},
        {u"a", "ERROR: Failed to read file", EFI_DEVICE_ERROR, "Read", 5},
    };
    for (const auto& [second_name, message, status, failing_call, nth] : cases) {
        fake_firmware firmware;
        add_files(firmware, u"dtb=a dtb=" + second_name + u" dtb=missing");
        firmware.fail(failing_call, EFI_DEVICE_ERROR, nth);
        EXPECT_EQ(load(firmware).status, status) << message;
        EXPECT_EQ(firmware.console, said(message));
    }
    fake_firmware firmware;
    uint32_t out;
    EXPECT_EQ(load_files_named_in_options(firmware.image, u"=", 0, 0, &out, nullptr),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(load_files_named_in_options(firmware.image, u"=", 0, 0, nullptr, &out),
              EFI_INVALID_PARAMETER);
}

TEST(Files, FallBackToTheImagesVolume) {
    const std::tuple<const char*, EFI_STATUS, std::u16string> cases[] = {
        {"LocateProtocol", EFI_DEVICE_ERROR, u"B:x"},
        {"ConvertTextToDevicePath", EFI_DEVICE_ERROR, u"B:x"},
        {"LocateDevicePath", EFI_DEVICE_ERROR, u"B:x"},
        {"HandleProtocol", EFI_DEVICE_ERROR, u"B:x"},
        {"OpenVolume", EFI_UNSUPPORTED, u"x"}};
    for (const auto& [call, status, name_there] : cases) {
        fake_firmware firmware;
        add_files(firmware, u"dtb=B:x");
        firmware.boot_volume().files[name_there] = {FILE_B};
        firmware.fail(call, status, 1);
        EXPECT_EQ(load(firmware).data, FILE_B) << call;
    }
}

TEST(Files, APathNodesNameIsNeverCut) {
    const std::u16string name(255, u'n');
    const std::pair<std::u16string, EFI_STATUS> cases[] = {{name, EFI_SUCCESS},
                                                           {name + u'\0', EFI_SUCCESS},
                                                           {name + u'n', EFI_LOAD_ERROR},
                                                           {name + u"nn", EFI_LOAD_ERROR}};
    for (const auto& [units, status] : cases) {
        fake_firmware firmware;
        add_files(firmware, u"dtb=a");
        firmware.converted_path = from_hex("01040800 41000000 0404") + le16(4 + 2 * units.size()) +
                                  utf16(units) + from_hex("7fff0400");
        EXPECT_EQ(load(firmware).status, status) << units.size();
    }
}

TEST(Files, OnlyAFilePathMayFollowTheVolume) {
    fake_firmware firmware;
    add_files(firmware, u"dtb=a");
    firmware.converted_path = from_hex("01040800 41000000 04010800 61000000 7fff0400");
    EXPECT_EQ(load(firmware).status, EFI_LOAD_ERROR);
    EXPECT_EQ(firmware.console, said("WARNING: Unexpected device path node type: (4, 1)"));
}

TEST(Files, LieBelowTheSoftLimitIfTheyCan) {
    const std::string soft = "1 pages below 3fffffff";
    const std::string hard = "1 pages below 40ffffff";
    fake_firmware firmware;
    add_files(firmware, u"dtb=a dtb=t\tb");
    EXPECT_EQ(load(firmware, 0x3fffffff, 0x40ffffff).status, EFI_SUCCESS);
    EXPECT_THAT(firmware.notes, ElementsAre(soft, hard));

    firmware.pages.clear();
    EXPECT_EQ(load(firmware, 0xffffffff, 0x40ffffff).status, EFI_SUCCESS);
    EXPECT_THAT(firmware.notes, ElementsAre(soft, hard, hard));

    firmware.pages.clear();
    firmware.fail("AllocatePages", EFI_NOT_FOUND, 4);
    EXPECT_EQ(load(firmware, 0x3fffffff, 0x40ffffff).status, EFI_NOT_FOUND);
}

const bytes PROVIDED = noise(5000, 3);
const std::string FROM_PROVIDER =
    said("Loaded initrd from TUVOL_EFI_INITRD_MEDIA_GUID device path");
const std::string MEASURED = FROM_PROVIDER + said("Measured initrd data into PCR 9");
const std::string FROM_FILES = said("Loaded initrd from command line option");

std::string initrd_failed(const std::string& status) {
    return said("ERROR: Failed to load initrd: 0x" + status);
}

TEST(Initrd, ComesFromTheProviderOrElseFromFiles) {
    const struct {
        std::vector<fake_firmware::failure> failures;
        EFI_STATUS status;
        bytes disk;
        std::string messages;
    } cases[] = {
        {{}, EFI_SUCCESS, PROVIDED, MEASURED},
        {{{"LocateProtocol", EFI_NOT_FOUND, 0}}, EFI_SUCCESS, PROVIDED, FROM_PROVIDER},
        {{{"HashLogExtendEvent", EFI_DEVICE_ERROR, 0}},
         EFI_SUCCESS,
         PROVIDED,
         FROM_PROVIDER + said("WARNING: Failed to measure data for event 0: 0x80000007")},
        {{{"LocateDevicePath", EFI_NOT_FOUND, 1}}, EFI_SUCCESS, FILE_A, FROM_FILES},
        {{{"HandleProtocol", EFI_NOT_FOUND, 1}}, EFI_SUCCESS, FILE_A, FROM_FILES},
        {{{"AllocatePages", EFI_NOT_FOUND, 1}}, EFI_SUCCESS, FILE_A, FROM_FILES},
        {{{"LocateDevicePath", EFI_UNSUPPORTED, 1}},
         EFI_UNSUPPORTED,
         {},
         initrd_failed("80000003")},
        {{{"AllocatePages", EFI_OUT_OF_RESOURCES, 1}},
         EFI_OUT_OF_RESOURCES,
         {},
         initrd_failed("80000009")},
        {{{"LoadFile", EFI_NOT_FOUND, 1}}, EFI_LOAD_ERROR, {}, initrd_failed("80000001")},
        {{{"LoadFile", EFI_NOT_FOUND, 2}}, EFI_LOAD_ERROR, {}, initrd_failed("80000001")},
        {{{"AllocatePool", EFI_DEVICE_ERROR, 2}},
         EFI_DEVICE_ERROR,
         {},
         MEASURED + initrd_failed("80000007")},
        {{{"InstallConfigurationTable", EFI_DEVICE_ERROR, 1}},
         EFI_DEVICE_ERROR,
         {},
         MEASURED + initrd_failed("80000007")},
        {{{"LocateDevicePath", EFI_NOT_FOUND, 0}, {"OpenVolume", EFI_UNSUPPORTED, 0}},
         EFI_SUCCESS,
         {},
         said("ERROR: Failed to open volume")},
        {{{"LocateDevicePath", EFI_NOT_FOUND, 0}, {"Read", EFI_DEVICE_ERROR, 0}},
         EFI_DEVICE_ERROR,
         {},
         said("ERROR: Failed to read file") + initrd_failed("80000007")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("row " + std::to_string(&test - cases));
        fake_firmware firmware;
        add_files(firmware, u"initrd=a");
        firmware.add_tpm();
        firmware.add_initrd_provider(PROVIDED).announced_size = 20'000; // and delivers less
        firmware.failures = test.failures;
        initrd_location* location = nullptr;
        EXPECT_EQ(load_initial_ramdisk(&firmware.image, 0x407fffff, 0x40ffffff, &location),
                  test.status);
        EXPECT_EQ(firmware.console, test.messages);
        EXPECT_EQ(location, firmware.table_address(guid::INITRD));
        if (test.disk.empty()) {
            EXPECT_TRUE(location == nullptr && firmware.leftovers().empty());
            continue;
        }
        const bytes record = firmware.table(guid::INITRD, EfiLoaderData);
        EXPECT_EQ(number_at(record, 0) / MIB, test.disk == PROVIDED ? 0x40fu : 0x407u);
        EXPECT_EQ(bytes_at(pointer_to(number_at(record, 0)), number_at(record, 4)), test.disk);
        ASSERT_EQ(firmware.tpm.measurements.size(), test.messages == MEASURED);
        for (const auto& measurement : firmware.tpm.measurements)
            EXPECT_EQ(measurement.data, PROVIDED);
    }
}

TEST(Initrd, HavingNothingToLoadIsASilentSuccess) {
    fake_firmware firmware;
    EXPECT_EQ(load_initial_ramdisk(&firmware.image, 0, 0, nullptr), EFI_SUCCESS);
    add_files(firmware, u"initrd=a");
    EXPECT_EQ(load_initial_ramdisk(nullptr, 0, 0, nullptr), EFI_SUCCESS);
    firmware.add_initrd_provider(PROVIDED);
    firmware.calls.clear();
    noinitrd_flag = true;
    EXPECT_EQ(load_initial_ramdisk(&firmware.image, 0, 0, nullptr), EFI_SUCCESS);
    EXPECT_TRUE(firmware.calls.empty() && firmware.console.empty() && firmware.tables.empty());
}

TEST(Initrd, AProviderOfNothingIsAnError) {
    fake_firmware firmware;
    firmware.add_initrd_provider({});
    EXPECT_EQ(load_initial_ramdisk(&firmware.image, 0, 0, nullptr), EFI_LOAD_ERROR);
}

} // namespace
