// The whole firmware road against the fake, from the entry point to the hand-over or back.
#include <gmock/gmock.h>
#include <libfdt.h>

#include "lib/address.h"
#include "stub/boot/exit.h"
#include "stub/boot/sequence.h"
#include "stub/support/firmware.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"
#include "tests/support/host.h"
#include "tests/support/kernel_view.h"

namespace {

using testing::Contains;
using testing::EndsWith;
using testing::HasSubstr;

// Console text that the tests join in the order in which it must appear. The fake starts out in
// SVC mode with the MMU enabled unless a test changes its registers.
const std::string BOOTING = said("Booting Tuvol Kernel...");
const std::string ENTERING = BOOTING + said("Entering in SVC mode with MMU enabled");
const std::string EXITING = said("Exiting boot services...");
const std::string SUMMARY = said("ERROR: Failed to update FDT and exit boot services");

// Compiled once and shared, so callers that want damage work on a copy. It has two reservations
// and a property under one of the stub's own names, which a boot must replace, and others that it
// must keep.
const bytes& board_tree() {
    static const bytes tree = compile_tree(R"(/memreserve/ 0x1000 0x10; /memreserve/ 0x2000 0x10;
        / { model = "board"; chosen { bootargs = "old"; keep; tuvol,uefi-mmap-size = "x"; }; };)");
    return tree;
}

void enable_secure_boot(fake_firmware& firmware) {
    firmware.variables[{guid_bytes(guid::GLOBAL_VARIABLE), u"SecureBoot"}] = {{1}};
}

/// The final map, which the tree and the installed record must agree on.
std::vector<EFI_MEMORY_DESCRIPTOR> final_map(const fake_firmware& firmware) {
    const bytes record = firmware.table(guid::MEMORY_MAP, EfiACPIReclaimMemory);
    // The record has to carry the key of the last map that the firmware gave out; any other key
    // would make ExitBootServices fail.
    EXPECT_EQ(number_at(record, 12), firmware.map_key);
    // The map follows a header of 24 bytes, and the word at 16 gives the size of the whole space
    // behind that header, spare room included.
    EXPECT_EQ(number_at(record, 16), record.size() - 24);
    return checked_memory_map(firmware.handed_over.value().tree,
                              address_of(firmware.table_address(guid::MEMORY_MAP)), record);
}

// Picks the regions with bit 63 set, the runtime attribute, and also any other region with an
// address. A stray address on ordinary memory thus lengthens the list and fails the comparison.
std::vector<uint64_t> virtual_addresses(const fake_firmware& firmware) {
    std::vector<uint64_t> addresses;
    for (const EFI_MEMORY_DESCRIPTOR& region : final_map(firmware)) {
        if (region.Attribute >> 63 != 0 || region.VirtualStart != 0)
            addresses.push_back(region.VirtualStart);
    }
    return addresses;
}

// The plainest boot, with no tree, no options and no devices. It pins down the generated tree and
// the three installed tables in full.
TEST(BootFlow, HandsOverAnEmptyTreeAndTheTables) {
    fake_firmware firmware;
    // The low five bits, 0x1a, mean HYP mode, and bit 0 of hsctlr is clear, so the MMU is off. The
    // console and the processor mode table must both show this.
    firmware.cpsr = 0x1da;
    firmware.hsctlr = 0x30c50878;
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(firmware.console, BOOTING + said("Entering in HYP mode with MMU disabled") +
                                    said("Generating empty DTB") + EXITING);
    EXPECT_EQ(firmware.handed_over->kernel_dest, 0x40008000u);
    // The tree grows in a much larger buffer and must be packed before it is handed over.
    EXPECT_LT(firmware.handed_over->tree.size(), 400u);

    // The tree points at the map itself, 24 bytes into the record. Its size of 240 covers the 5
    // descriptors of 48 bytes that are in use, not the spare ones.
    const uint32_t map = address_of(firmware.table_address(guid::MEMORY_MAP));
    EXPECT_EQ(decompile_tree(firmware.handed_over->tree),
              decompile_tree(compile_tree(
                  "/ { #address-cells = <2>; #size-cells = <2>; chosen {"
                  "tuvol,uefi-system-table = <0 0x" +
                  hex(address_of(&firmware.system_table)) +
                  ">;"
                  "tuvol,uefi-mmap-start = <0 0x" +
                  hex(map + 24) +
                  ">; tuvol,uefi-mmap-size = <240>;"
                  "tuvol,uefi-mmap-desc-size = <48>; tuvol,uefi-mmap-desc-ver = <1>; }; };")));
    // The record has room for 32 descriptors beyond the 5 present, because the map can still grow
    // before the exit.
    EXPECT_EQ(firmware.table(guid::MEMORY_MAP, EfiACPIReclaimMemory).size(), 24u + (5 + 32) * 48);
    EXPECT_EQ(firmware.table(guid::RESERVED_REGIONS, EfiLoaderData), bytes(16));
    EXPECT_EQ(firmware.table(guid::PROCESSOR_MODE, EfiLoaderData),
              le32(0x1da) + le32(0x30c50878) + le32(0x800001da) + le32(0x30c50878));
    EXPECT_EQ(firmware.tables.size(), 3u);
}

// Empty options leave the tree's own command line alone, and any others replace it. The accented
// letter checks the way from the firmware's 16-bit text to the 8-bit text in the tree.
TEST(BootFlow, KeepsTheSourceTreeButForReservationsAndItsOwnProperties) {
    for (const auto& [options, bootargs] :
         {std::pair{u"", "old"}, {u"é \"a b\" nokaslr", "é \"a b\" nokaslr"}}) {
        fake_firmware firmware;
        firmware.add_table(guid::DEVICE_TREE, board_tree());
        firmware.set_load_options(options);
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        const bytes& tree = firmware.handed_over->tree;
        EXPECT_EQ(tree_text(tree, "/chosen", "bootargs"), bootargs);
        // Both of the source tree's reservations must be gone.
        EXPECT_EQ(fdt_num_mem_rsv(tree.data()), 0);
        EXPECT_THAT(decompile_tree(tree),
                    testing::AllOf(HasSubstr("keep;"), HasSubstr("\"board\"")));
        EXPECT_EQ(final_map(firmware).size(), 5u);
    }
}

// The console shows which source won. An empty file falls back to the configuration table, and a
// table without a valid header falls back to an empty tree. "xdtb=file" still counts as a request
// for a file and draws the message about ignoring it, whereas a newline before "dtb=file" hides
// the request.
TEST(BootFlow, TakesATreeFromAFileOnlyWithSecureBootKnownToBeOff) {
    enum { OFF, ON, UNKNOWN };
    const std::string ignoring = said("ERROR: Ignoring DTB from command line.");
    const std::string from_table = said("Using DTB from configuration table");
    const std::string enabled = said("UEFI Secure Boot is enabled.");
    const struct {
        int secure_boot;
        std::u16string options;
        bytes table;
        std::string messages, model;
    } cases[] = {
        {OFF, u"dtb=file", board_tree(), said("Using DTB from command line"), "file"},
        {OFF, u"dtb=empty", board_tree(), from_table, "board"},
        {ON, u"xdtb=file", board_tree(), enabled + ignoring + from_table, "board"},
        {ON, u"\ndtb=file", board_tree(), enabled + from_table, "board"},
        {UNKNOWN, u"dtb=file", board_tree(),
         said("ERROR: Could not determine UEFI Secure Boot status.") + ignoring + from_table,
         "board"},
        {OFF, u"", bytes(40),
         said("ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...") +
             said("Generating empty DTB"),
         ""},
    };
    for (const auto& [secure_boot, options, table, messages, model] : cases) {
        fake_firmware firmware;
        firmware.add_table(guid::DEVICE_TREE, table);
        firmware.boot_volume().files = {{u"file", {compile_tree("/ { model = \"file\"; };")}},
                                        {u"empty", {}}};
        firmware.set_load_options(options);
        if (secure_boot == ON)
            enable_secure_boot(firmware);
        // A failed read of the variable counts as unknown, which is treated like enabled: the file
        // is not used.
        if (secure_boot == UNKNOWN)
            firmware.fail("GetVariable");
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(firmware.console, ENTERING + messages + EXITING);
        EXPECT_EQ(tree_text(firmware.handed_over->tree, "/", "model"), model);
    }
}

// Addresses are dealt out upwards from 0x20000000 in map order. A region keeps its offset within
// 64 KiB, so 0x00201000 gets 0x20001000, and the next one starts at the following 64 KiB boundary,
// 0x20020000. A region that is 2 MiB long and aligned to 2 MiB, such as the one at 4 GiB, moves up
// to a 2 MiB boundary, from 0x20420000 to 0x20600000. The one at 0x00810000 is long enough but not
// aligned, so it stays at 0x20220000.
TEST(BootFlow, GivesRuntimeRegionsVirtualAddresses) {
    fake_firmware firmware;
    firmware.regions = {
        runtime_region(0x00201000, 0x10000),          free_region(FAKE_RAM, FAKE_RAM_SIZE),
        runtime_region(0x00400000, 2 * MIB - 0x1000), runtime_region(0x00810000, 2 * MIB),
        runtime_region(0x100000000, 2 * MIB),         runtime_region(0x0100f000, 0x1000)};
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(virtual_addresses(firmware),
              (std::vector<uint64_t>{0x20001000, 0x20020000, 0x20220000, 0x20600000, 0x2080f000}));
    bytes copies;
    // The firmware must be given just the regions with an address, in map order and at its own
    // descriptor size of 48: 40 known bytes, then 8 that the fake fills with 0xdd.
    for (const EFI_MEMORY_DESCRIPTOR& region : final_map(firmware))
        copies =
            region.VirtualStart != 0 ? copies + bytes_at(&region, 40) + bytes(8, 0xdd) : copies;
    EXPECT_EQ(firmware.virtual_map, copies);
}

// Bit 0x80 of the runtime properties says that SetVirtualAddressMap is supported, and 0xff7f has
// every low bit but that one. Without the call the regions keep a fixed address. If the call is
// made and fails, the boot still succeeds, but the address becomes UINT64_MAX to mark the region
// as unusable.
TEST(BootFlow, SetsNoVirtualMapWhenAskedOrUnable) {
    const struct {
        std::u16string options;
        uint32_t services;
        bool call_fails;
        uint64_t address;
        size_t calls;
    } cases[] = {
        {u"", 0x80, false, 0x20001000, 1},
        {u"efi=novamap", 0x80, false, 0x48001000, 0},
        {u"", 0xff7f, false, 0x48001000, 0},
        {u"", 0x80, true, UINT64_MAX, 1},
    };
    for (const auto& [options, services, call_fails, address, calls] : cases) {
        fake_firmware firmware;
        firmware.set_load_options(options);
        firmware.add_table(guid::RT_PROPERTIES, le32(0) + le32(services));
        if (call_fails)
            firmware.fail("SetVirtualAddressMap");
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(virtual_addresses(firmware), std::vector{address});
        EXPECT_EQ(firmware.count("SetVirtualAddressMap"), calls);
    }
}

// Regions that appear late make the first key stale, so the exit must be tried again with a fresh
// map. The new regions get addresses too, each 64 KiB after the last, although the buffer for them
// was allocated before they were known.
TEST(BootFlow, ReadsTheMapAgainAfterAStaleKey) {
    fake_firmware firmware;
    firmware.late_regions.assign(3, runtime_region(0x50000000, 0x1000)); // as many as fit
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_EQ(virtual_addresses(firmware),
              (std::vector<uint64_t>{0x20001000, 0x20010000, 0x20020000, 0x20030000}));
    EXPECT_EQ(firmware.virtual_map.size(), 4u * FAKE_DESCRIPTOR_SIZE);
    // After a failed ExitBootServices, UEFI permits hardly anything but reading the map and trying
    // again, so no other call may come between.
    EXPECT_THAT(std::vector(firmware.calls.end() - 4, firmware.calls.end()),
                testing::ElementsAre("ExitBootServices", "GetMemoryMap", "ExitBootServices",
                                     "SetVirtualAddressMap"));
}

// Calls the exit step directly with a tree that lacks /chosen, so the callback that publishes the
// map has nowhere to write. Boot services are still intact at that point, so the record must be
// uninstalled and freed.
TEST(BootFlow, TakesTheMapBackIfTheCallbackFailsBeforeTheFirstExit) {
    fake_firmware firmware;
    bytes without_chosen = compile_tree("/ {};");
    exit_callback_context context = {nullptr, {}, 0, without_chosen.data()};
    firmware.regions.pop_back();
    EXPECT_EQ(leave_boot_services_with_map(nullptr, context, publish_memory_map_in_dt),
              EFI_LOAD_ERROR);
    EXPECT_TRUE(firmware.pools.empty() && firmware.tables.empty());
}

// The flipped bit lies in the upper half of the 64-bit signature, where a comparison of the low
// word alone would miss it.
TEST(BootFlow, RefusesAWrongSystemTableInSilence) {
    fake_firmware firmware;
    firmware.system_table.Hdr.Signature ^= uint64_t{1} << 40;
    EXPECT_EQ(firmware.boot(), EFI_INVALID_PARAMETER);
    // The global is set before the signature is checked, and the refusal makes no firmware call,
    // not even to print.
    EXPECT_EQ(firmware_system_table, &firmware.system_table);
    EXPECT_TRUE(firmware.calls.empty() && firmware.console.empty());
}

// The low four bits of this register describe the memory system, and from 5 on they include long
// descriptors. Values of 8 and above are refused all the same. Mode 0x1f is System mode, which the
// console reports with the SVC message.
TEST(BootFlow, RunsOnlyOnAProcessorWithLongDescriptors) {
    for (uint32_t vmsa = 0; vmsa < 16; vmsa++) {
        fake_firmware firmware;
        firmware.id_mmfr0 = 0x10201100 | vmsa;
        firmware.cpsr = 0x1f;
        const bool able = vmsa == 5 || vmsa == 6 || vmsa == 7;
        EXPECT_EQ(firmware.boot(), able ? EFI_SUCCESS : EFI_UNSUPPORTED) << vmsa;
        if (able)
            continue;
        EXPECT_EQ(firmware.console,
                  ENTERING + said("ERROR: This LPAE kernel is not supported by your CPU"));
        // The check comes after the kernel's area was allocated, so the refusal has pages to give
        // back.
        EXPECT_TRUE(firmware.pools.empty() && firmware.pages.empty() && firmware.tables.empty());
    }
}

// The limit is the image address rounded down to 4 MiB, plus 512 MiB, less one. 0x40208000 rounds
// to 0x40000000 and gives 0x5fffffff; 0xdfc08000 rounds to 0xdfc00000 and gives 0xffbfffff. For
// 0xe0008000 the sum reaches 2^32 and must not wrap round to a low address.
TEST(BootFlow, KeepsTheRamDiskWithinTheKernelsReach) {
    const std::pair<uint32_t, std::string> cases[] = {{0x40008000, "5fffffff"},
                                                      {0x40208000, "5fffffff"},
                                                      {0xdfc08000, "ffbfffff"},
                                                      {0xe0008000, "ffffffff"}};
    for (const auto& [image_addr, limit] : cases) {
        fake_firmware firmware;
        firmware.add_initrd_provider({1});
        // Stops the sequence after the RAM disk was requested; the fake's notes still show the
        // limit that was asked for.
        firmware.fail("GetMemoryMap");
        EXPECT_EQ(run_boot_sequence({nullptr, firmware.image, image_addr, ""}), EFI_LOAD_ERROR);
        EXPECT_THAT(firmware.notes, Contains("1 pages below " + limit));
    }
}

using preparation = std::function<void(fake_firmware&)>;

// Returns a step for a table row. The lambda copies its arguments, since it runs long after this
// call has returned. The fake takes the status before the count, the other way round from here.
preparation failing(const char* call, size_t nth, EFI_STATUS status = EFI_DEVICE_ERROR) {
    return [=](fake_firmware& firmware) { firmware.fail(call, status, nth); };
}

// Replaces the file that "dtb=t" loads. It has to run after the default file is in place.
preparation with_tree_file(const bytes& contents) {
    return [=](fake_firmware& firmware) { firmware.boot_volume().files[u"t"] = {contents}; };
}

preparation with_late_regions(size_t count) {
    return [=](fake_firmware& firmware) {
        firmware.late_regions.assign(count, runtime_region(0, 0x1000));
    };
}

/// Overwrites a word at an offset from the tree's structure block.
bytes damaged_tree(int offset, uint32_t word) {
    // A copy, as board_tree returns the tree that all tests share.
    bytes tree = board_tree();
    fdt32_st(&tree[fdt_off_dt_struct(tree.data()) + offset], word);
    return tree;
}

/// The firmware's tree and an earlier loader's RAM disk must not be freed, and there is no runtime
/// map to free.
void without_things_of_our_own(fake_firmware& firmware) {
    // Takes the place of "dtb=t", so the tree comes from the table. The two tables added here must
    // outlive the failure and make up the difference between 5 tables left and the usual 3.
    firmware.set_load_options(u"efi=novamap");
    firmware.add_table(guid::DEVICE_TREE, board_tree());
    firmware.add_table(guid::INITRD, le32(FAKE_RAM) + le32(1), true);
    firmware.fail("ExitBootServices");
}

/// A valid tree that leaves `room` bytes of the kernel's 2 MiB buffer.
bytes tree_leaving(int room) {
    // The filler alone comes close to 2 MiB, hence the larger workspace. Packing drops the slack
    // and the slice cuts the file to the tree's own size.
    bytes tree(size_t{3} * MIB);
    fdt_create_empty_tree(tree.data(), 3 * MIB);
    const bytes filler(2 * MIB - 86 - room);
    fdt_setprop(tree.data(), 0, "f", filler.data(), static_cast<int>(filler.size()));
    fdt_pack(tree.data());
    return slice(tree, 0, fdt_totalsize(tree.data()));
}

// Each row makes one step fail, roughly in the order of the boot, and checks that the steps before
// it are undone. The same call serves several steps, so the count selects one: the first
// GetMemoryMap finds room for the kernel, the third prepares the runtime map and the fifth belongs
// to the exit.
TEST(BootFlow, ClimbsDownTheLadderAfterEachFailure) {
    // One failure is reported by the step itself and again by its caller, so the expected text is
    // built from the inside out.
    const std::string no_area = said("ERROR: Unable to allocate memory for uncompressed kernel.") +
                                said("ERROR: Failed to relocate kernel");
    const std::string no_map = said("ERROR: Unable to retrieve UEFI memory map.") + SUMMARY;
    const std::string no_tree = said("ERROR: Unable to construct new device tree.") + SUMMARY;
    const std::string no_exit = EXITING + said("ERROR: Exit boot services failed.") + SUMMARY;
    // The processor mode and reserved regions tables stay once installed, which makes 2. The
    // memory map adds a third after an attempted exit, when it can no longer be withdrawn. In
    // damaged_tree, -4 is the last word of the reservation list's end entry, and 12 is the length
    // of the root's first property. The tree_leaving rows fill the kernel's buffer so far that the
    // new properties do not fit.
    const struct {
        preparation prepare;
        EFI_STATUS status;
        std::string last_messages;
        size_t tables_left; ///< processor mode, reserved regions, memory map, others' tables
    } cases[] = {
        {failing("HandleProtocol", 1), EFI_DEVICE_ERROR,
         said("ERROR: Failed to get loaded image protocol"), 0},
        {failing("AllocatePool", 1), EFI_OUT_OF_RESOURCES,
         said("ERROR: getting command line via LOADED_IMAGE_PROTOCOL"), 0},
        {failing("AllocatePool", 2), EFI_DEVICE_ERROR, said("ERROR: Failed to parse options"), 0},
        {failing("GetMemoryMap", 1, EFI_NOT_READY), EFI_LOAD_ERROR, BOOTING + no_area, 0},
        {failing("AllocatePages", 1), EFI_NOT_FOUND, BOOTING + no_area, 0},
        {failing("AllocatePool", 4), EFI_DEVICE_ERROR,
         ENTERING + said("ERROR: allocate_pool() failed"), 0},
        {failing("InstallConfigurationTable", 1), EFI_DEVICE_ERROR,
         ENTERING + said("ERROR: install_configuration_table() failed"), 0},
        {failing("GetMemoryMap", 3), EFI_LOAD_ERROR, ENTERING + no_map, 2},
        {failing("AllocatePool", 8), EFI_DEVICE_ERROR, ENTERING + no_map, 2},
        {failing("Read", 1), EFI_LOAD_ERROR, said("ERROR: Failed to load device tree!") + SUMMARY,
         2},
        {failing("AllocatePages", 3), EFI_LOAD_ERROR,
         EXITING + said("ERROR: Unable to allocate memory for new device tree.") + SUMMARY, 2},
        {with_tree_file({1}), EFI_LOAD_ERROR,
         EXITING + said("ERROR: Device Tree header not valid!") + no_tree, 2},
        {with_tree_file(slice(board_tree(), 0, board_tree().size() - 1)), EFI_LOAD_ERROR,
         EXITING + said("ERROR: Truncated device tree! foo!") + no_tree, 2},
        {with_tree_file(damaged_tree(-4, 1)), EFI_LOAD_ERROR, EXITING + no_tree, 2}, // reservations
        {with_tree_file(damaged_tree(12, -12)), EFI_LOAD_ERROR, EXITING + no_tree, 2}, // a length
        {with_tree_file(tree_leaving(-8)), EFI_LOAD_ERROR, EXITING + no_tree, 2},
        {with_tree_file(tree_leaving(8)), EFI_LOAD_ERROR, EXITING + no_tree, 2},
        {with_tree_file(tree_leaving(200)), EFI_LOAD_ERROR, EXITING + no_tree, 2},
        {failing("GetMemoryMap", 5), EFI_LOAD_ERROR, no_exit, 2},
        {failing("ExitBootServices", 1), EFI_LOAD_ERROR, no_exit, 3},
        {without_things_of_our_own, EFI_LOAD_ERROR, no_exit, 5},
        {failing("ExitBootServices", 0, EFI_INVALID_PARAMETER), EFI_LOAD_ERROR, no_exit, 3},
        {with_late_regions(4), EFI_LOAD_ERROR, no_exit, 3},  // more than the runtime buffer holds
        {with_late_regions(33), EFI_LOAD_ERROR, no_exit, 3}, // more than the record holds
    };
    for (const auto& test : cases) {
        // The distance from the start of the array is the row's index, counted from 0.
        SCOPED_TRACE("row " + std::to_string(&test - cases));
        fake_firmware firmware;
        firmware.read_limit = 4 * MIB;
        firmware.add_display({{}});
        firmware.set_load_options(u"dtb=t");
        // Each row starts from a good file, and prepare runs last so that it can override the
        // file, the options or the calls.
        with_tree_file(board_tree())(firmware);
        test.prepare(firmware);
        EXPECT_EQ(firmware.boot(), test.status);
        EXPECT_THAT(firmware.console, EndsWith(test.last_messages));
        EXPECT_EQ(firmware.leftovers(), "");
        EXPECT_EQ(firmware.tables.size(), test.tables_left);
        // One retry at the most, even when each exit is answered as if the key were stale.
        EXPECT_LE(firmware.count("ExitBootServices"), 2u);
    }
}

// The list is optional. Whether its memory or its installation fails, the boot reports the error,
// goes on and leaves no table behind.
TEST(BootFlow, GoesOnWithoutTheReservedRegionsList) {
    const std::pair<preparation, std::string> cases[] = {
        {failing("AllocatePool", 6), "ERROR: Failed to allocate memreserve entry!"},
        {failing("InstallConfigurationTable", 2),
         "ERROR: Failed to install memreserve config table!"}};
    for (const auto& [prepare, message] : cases) {
        fake_firmware firmware;
        prepare(firmware);
        EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_THAT(firmware.console, HasSubstr(ENTERING + said(message)));
        EXPECT_EQ(firmware.table_address(guid::RESERVED_REGIONS), nullptr);
    }
}

// Comes either from a provider in one piece or from two files of 3000 bytes, which have to be
// joined in the order of the options.
const bytes RAM_DISK = noise(6000);

// Turns on every optional input at once, so that one boot passes through as many firmware calls as
// possible. The flag selects the source of the RAM disk and the way the display is chosen.
void equip_fully(fake_firmware& firmware, bool with_provider) {
    firmware.set_load_options(
        std::u16string(u"initrd=a initrd=B:b dtb=t efi=disable_early_pci_dma ") +
        (with_provider ? u"video=efifb:list" : u"video=efifb:auto"));
    firmware.add_text_converter();
    firmware.boot_volume().files = {{u"a", {slice(RAM_DISK, 0, 3000)}}, {u"t", {board_tree()}}};
    firmware.add_volume(u'B').files = {{u"b", {slice(RAM_DISK, 3000, 3000)}}};
    // The announced size only sets the room. The table must give the 6000 bytes that arrive, and
    // with a provider the files named in the options must not be added.
    if (with_provider)
        firmware.add_initrd_provider(RAM_DISK).announced_size = 20'000; // and delivers less
    firmware.add_display(
        {{0, 640, 480, PixelBitMask, {1, 2, 4, 8}, 640}, {0, 800, 600, {}, {}, 800}});
    firmware.key_pressed = true;
    const uint32_t log = address_of(firmware.place(bytes(32)));
    firmware.add_tpm().logs[1] = {log, log};
    firmware.add_rng();
    firmware.variables[{guid_bytes(guid::ENTROPY), u"RandomSeed"}] = {bytes(8, 0x55)};
    firmware.variables[{guid_bytes(guid::GLOBAL_VARIABLE), u"SecureBoot"}] = {{0}};
    // A seed left by an earlier stage. check_tables looks for these four bytes at the end of the
    // new one.
    firmware.add_table(guid::ENTROPY, le32(4) + bytes(4, 0x66), true);
    firmware.add_table(guid::DEVICE_TREE, board_tree());
    firmware.add_pci_device(0, 0x0604, 7);
    firmware.add_pci_device(1, 0x0200, 7);
    // Makes the first exit fail, so the retry is part of each of these boots.
    firmware.late_regions = {runtime_region(0x50000000, 0x1000)};
}

/// Checks that each table that is there is whole, and that a failure leaves no screen or RAM disk.
void check_tables(const fake_firmware& firmware) {
    const bytes screen = firmware.table(guid::SCREEN, EfiACPIReclaimMemory);
    EXPECT_TRUE(screen.empty() || (firmware.handed_over && screen[0x0f] == 0x70));
    const bytes seed = firmware.table(guid::ENTROPY, EfiACPIReclaimMemory);
    // The first word is the seed's length n and the data starts at 4, so the last four bytes start
    // at n. The earlier seed must still be there, whether or not new entropy could be added.
    EXPECT_EQ(slice(seed, number_at(seed, 0), 4), bytes(4, 0x66));
    const bytes log = firmware.table(guid::TCG_LOG, EfiACPIReclaimMemory);
    EXPECT_TRUE(log.empty() || log == le32(32) + le32(0) + bytes{1} + bytes(35));
    // Compares as many bytes as the table claims, so a size that is too large or too small fails
    // as well.
    const bytes disk = firmware.table(guid::INITRD, EfiLoaderData);
    EXPECT_TRUE(disk.empty() || (firmware.handed_over && bytes_at(pointer_to(number_at(disk, 0)),
                                                                  number_at(disk, 4)) == RAM_DISK));
}

// Holds for a boot that lost some optional input as well as for a complete one: the tree is sound,
// and the command line, the runtime map and the processor mode are there.
void check_handover(const fake_firmware& firmware) {
    const bytes& tree = firmware.handed_over.value().tree;
    EXPECT_EQ(fdt_check_full(tree.data(), tree.size()), 0);
    EXPECT_EQ(tree_text(tree, "/", "model"), "board");
    EXPECT_THAT(tree_text(tree, "/chosen", "bootargs"), HasSubstr("dtb=t"));
    // The fake's own runtime region and the late one, which shows that the second map was used.
    EXPECT_THAT(virtual_addresses(firmware), testing::SizeIs(2));
    EXPECT_EQ(firmware.pages.at(0x40003000), 0x42003000u);
    EXPECT_EQ(firmware.table(guid::PROCESSOR_MODE, EfiLoaderData).size(), 16u);
    EXPECT_TRUE(firmware.events.empty() && firmware.open_files.empty());
    // Beside the tables only the command line and the runtime map are still in use.
    const std::string left = firmware.leftovers();
    // The number of page ranges varies because a failed call can cost the boot an optional item
    // such as the RAM disk. The two pools are fixed.
    EXPECT_THAT(left, testing::MatchesRegex("(pages [^;]*;){2,4}(pool [^;]*;){2}"));
}

// Some inputs depend on earlier ones, so this pins their order. It looks at the first occurrence
// of each listed call and ignores repeats and calls that are not listed.
TEST(BootFlow, GathersItsInputsInOrder) {
    fake_firmware firmware;
    equip_fully(firmware, true);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    const std::vector<std::string> order = {"HashLogExtendEvent", "QueryMode",       "GetEventLog",
                                            "LoadFile",           "GetRNG",          "Open",
                                            "Pci.Write",          "ExitBootServices"};
    std::vector<std::string> first_calls;
    for (const std::string& call : firmware.calls) {
        // Adds a call while the result has fewer of it than the list. An unlisted call counts 0 on
        // both sides and is passed over.
        if (std::count(order.begin(), order.end(), call) >
            std::count(first_calls.begin(), first_calls.end(), call))
            first_calls.push_back(call);
    }
    EXPECT_EQ(first_calls, order);
}

// Boots again and again, failing the first firmware call, then the second and so on, for three
// error codes and both sources of the RAM disk. Each boot must end in a sound hand-over or in a
// failure with a message and nothing left allocated.
TEST(BootFlow, SurvivesTheFailureOfEachFirmwareCall) {
    for (const bool with_provider : {false, true}) {
        for (const EFI_STATUS status : {EFI_DEVICE_ERROR, EFI_NOT_FOUND, EFI_OUT_OF_RESOURCES}) {
            size_t failed_boots = 0;
            for (size_t nth = 1;; nth++) {
                fake_firmware firmware;
                equip_fully(firmware, with_provider);
                firmware.fail("any", status, nth);
                const bool booted = firmware.boot() == EFI_SUCCESS;
                // The boot ended before its nth call, so nothing failed and the sweep is complete.
                // This undisturbed run must have all 8 tables and no error on the console.
                if (firmware.calls.size() < nth) {
                    EXPECT_EQ(firmware.tables.size(), 8u);
                    EXPECT_THAT(firmware.console, testing::Not(HasSubstr("ERROR")));
                    break;
                }
                SCOPED_TRACE("call " + std::to_string(nth) + ", " + firmware.calls[nth - 1]);
                // Checked before the outcome is looked at, as tables must be whole after a failed
                // boot too.
                check_tables(firmware);
                if (booted) {
                    check_handover(firmware);
                } else {
                    failed_boots++;
                    EXPECT_THAT(firmware.console, HasSubstr("ERROR"));
                    EXPECT_EQ(firmware.leftovers(), "");
                }
            }
            // At least one failure has to stop the boot, or the clean-up checks above would never
            // have run.
            EXPECT_GT(failed_boots, 0u);
        }
    }
}

} // namespace
