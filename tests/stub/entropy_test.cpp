#include <gmock/gmock.h>
#include <numeric>

#include "stub/services/entropy.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

const bytes RANDOM = [] {
    bytes counted(32);
    std::iota(counted.begin(), counted.end(), 1);
    return counted;
}();
const bytes STORED(16, 0x55);
const std::pair<bytes, std::u16string> VARIABLE = {guid_bytes(guid::ENTROPY), u"RandomSeed"};

bytes record_of(const bytes& seed) {
    return le32(seed.size()) + seed;
}

TEST(Entropy, JoinsWhatItsSourcesGive) {
    const bytes earlier(512, 0x66);
    const struct {
        std::vector<fake_firmware::failure> failures;
        std::optional<bytes> earlier;
        bytes record;
        bool variable_stays = false;
        size_t rng_calls = 1;
    } cases[] = {
        {{}, {}, record_of(RANDOM + STORED)},
        {{}, earlier, record_of(RANDOM + STORED + earlier)},
        {{}, bytes(513, 0x66), record_of(RANDOM + STORED)},
        {{}, bytes{}, record_of(RANDOM + STORED)},
        {{{"LocateProtocol", EFI_NOT_FOUND, 0}}, {}, record_of(STORED), false, 0},
        {{{"GetRNG", EFI_DEVICE_ERROR, 1}}, {}, record_of(STORED) + bytes(32, 0xaa)},
        {{{"GetVariable", EFI_NOT_FOUND, 0}}, {}, record_of(RANDOM), true},
        {{{"GetVariable", EFI_DEVICE_ERROR, 2}}, {}, record_of(RANDOM) + bytes(16), true},
        {{{"SetVariable", EFI_DEVICE_ERROR, 0}}, {}, record_of(RANDOM) + bytes(16), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("row " + std::to_string(&test - cases));
        fake_firmware firmware;
        firmware.add_rng();
        firmware.variables[VARIABLE] = {STORED};
        firmware.failures = test.failures;
        const void* old = test.earlier
                              ? firmware.add_table(guid::ENTROPY, record_of(*test.earlier), true)
                              : nullptr;
        EXPECT_EQ(install_boot_entropy_table(), EFI_SUCCESS);
        EXPECT_EQ(firmware.table(guid::ENTROPY, EfiACPIReclaimMemory), test.record);
        EXPECT_EQ(firmware.variables.contains(VARIABLE), test.variable_stays);
        EXPECT_EQ(firmware.count("GetRNG"), test.rng_calls);
        EXPECT_EQ(firmware.console, "");
        if (test.earlier == earlier)
            EXPECT_THAT(firmware.freed_pools, testing::ElementsAre(le32(512) + bytes(512)));
        else if (test.earlier)
            EXPECT_EQ(bytes_at(old, 4 + test.earlier->size()), record_of(*test.earlier));
    }
}

TEST(Entropy, AFailureWipesOurSeedAndKeepsTheEarlierOne) {
    const std::string nothing =
        said("WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable");
    const struct {
        std::vector<fake_firmware::failure> failures; ///< the last one's status is the result
        std::string message;
    } cases[] = {
        {{{"GetVariable", EFI_NOT_FOUND, 0}, {"LocateProtocol", EFI_UNSUPPORTED, 0}}, ""},
        {{{"AllocatePool", EFI_OUT_OF_RESOURCES, 0}},
         said("WARNING: Failed to allocate memory for RNG seed.")},
        {{{"GetVariable", EFI_NOT_FOUND, 0}, {"GetRNG", EFI_NOT_READY, 0}}, nothing},
        {{{"GetRNG", EFI_NOT_READY, 0}, {"SetVariable", EFI_DEVICE_ERROR, 0}}, nothing},
        {{{"InstallConfigurationTable", EFI_DEVICE_ERROR, 0}}, nothing},
    };
    for (const auto& [failures, message] : cases) {
        for (const bytes& earlier : {bytes{}, record_of(STORED)}) {
            fake_firmware firmware;
            firmware.add_rng();
            firmware.variables[VARIABLE] = {STORED};
            firmware.failures = failures;
            if (!earlier.empty())
                firmware.add_table(guid::ENTROPY, earlier, true);
            EXPECT_EQ(install_boot_entropy_table(), failures.back().status);
            const bool retains = !message.empty() && !earlier.empty();
            EXPECT_EQ(firmware.console,
                      message + (retains
                                     ? "EFI stub: WARNING: Retaining bootloader-supplied seed only"
                                     : ""));
            EXPECT_EQ(firmware.table(guid::ENTROPY, EfiACPIReclaimMemory), earlier);
            EXPECT_THAT(firmware.freed_pools, testing::Each(testing::Each(0)));
            EXPECT_EQ(firmware.leftovers(), "");
        }
    }
}

TEST(Entropy, AVariableTooLargeToAddUpIsAFailedAllocation) {
    fake_firmware firmware;
    firmware.add_rng();
    firmware.variables[VARIABLE] = {.data = {}, .claimed_size = 0xfffffff0};
    EXPECT_EQ(install_boot_entropy_table(), EFI_OUT_OF_RESOURCES);
}

TEST(Entropy, TheSeedPrefersRawBytesAndOtherCallersGetTheDefault) {
    fake_firmware firmware;
    bytes random(32);
    EXPECT_EQ(read_firmware_random_bytes(32, random.data()), EFI_NOT_FOUND);
    firmware.add_rng();
    firmware.rng_has_raw = false;
    EXPECT_EQ(read_firmware_random_bytes(32, random.data()), EFI_SUCCESS);
    EXPECT_EQ(random, RANDOM);
    EXPECT_EQ(install_boot_entropy_table(), EFI_SUCCESS);
    EXPECT_THAT(firmware.notes, testing::ElementsAre("default", "raw", "default"));
}

} // namespace
