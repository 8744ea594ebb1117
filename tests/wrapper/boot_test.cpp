// The built image under QEMU, started as a boot loader starts it.
#include <gmock/gmock.h>

#include "tests/support/image.h"
#include "tests/support/qemu.h"

namespace {

using testing::HasSubstr;

// A multiple of 128 MiB, so that an image without a usable range, which goes by its own 128 MiB,
// also puts the kernel at KERNEL if loaded close above.
constexpr uint32_t RAM = 0x48000000;
constexpr uint32_t KERNEL = RAM + 0x8000;
constexpr uint32_t MACHINE = 0x8e0;
constexpr uint32_t IRQ_AND_FIQ_MASKED = 0xc0;

// The memory node reaches from 0x40000000 to the very top of the address space.
bytes tree_with(const std::string& nodes) {
    return compile_tree("/ { memory { device_type = \"memory\"; reg = <0x40000000 0xc0000000>; };" +
                        nodes + "};");
}

bytes tree_with_range(uint32_t start) {
    return tree_with("chosen { tuvol,usable-memory-range = <0x" + hex(start) + " 0x4000000>; };");
}

/// Boots, and checks all of the hand-over but the kernel's address.
kernel_entry boot(qemu_machine& machine, const packed_image& image, uint32_t address, uint32_t mode,
                  const bytes& boot_data) {
    const uint32_t data_address = machine.loader_address() + 0x1000;
    machine.write(data_address, boot_data);
    // The memory behind the file is filled with 0xa5 up to the heap's end, so the image cannot
    // count on finding zeros there. LeavesMostOfItsStackUnused looks for the same pattern.
    machine.write(address, image.file + bytes(image["heap_end"] - image.file.size(), 0xa5));
    const loader_orders done = machine.run_loader({mode, 0x1234, MACHINE, data_address, address});
    // HYP mode must be kept for the kernel; from every other mode it is entered in SVC mode.
    const kernel_entry entry =
        machine.checked_entry(image.kernel, mode == HYP_MODE ? mode : SVC_MODE);
    EXPECT_EQ(entry.r1, MACHINE);
    EXPECT_EQ(entry.r2, data_address);
    EXPECT_EQ(entry.cpsr & IRQ_AND_FIQ_MASKED, IRQ_AND_FIQ_MASKED);
    EXPECT_EQ(machine.read(data_address, boot_data.size()), boot_data);
    // User mode cannot raise its own privilege, so exactly one semihosting call is expected there
    // and none from the other modes.
    EXPECT_EQ(done.angel_calls, mode == USER_MODE);
    return entry;
}

TEST(Boot, HandsOverFromEveryMode) {
    for (const uint32_t mode : {SVC_MODE, HYP_MODE, USER_MODE, FIQ_MODE, IRQ_MODE, SYSTEM_MODE}) {
        // The first address is clear of the kernel; at the second the image sits on the kernel's
        // place and has to move first. The boot data is no tree, so the image's own address
        // decides.
        for (const uint32_t address : {RAM + 16 * MIB, KERNEL}) {
            SCOPED_TRACE("mode " + hex(mode) + " at " + hex(address));
            qemu_machine machine(virt_board(mode));
            EXPECT_EQ(boot(machine, shipped_image(), address, mode, ascii("tags")).pc, KERNEL);
            EXPECT_THAT(machine.console, testing::StartsWith("Sample kernel"));
        }
    }
}

// `moves` says whether the image is expected to copy itself out of the kernel's way.
struct placement {
    uint32_t address;
    bool moves;
};

/// Load addresses on both sides of every border.
std::vector<placement> borders(const packed_image& image) {
    const uint32_t kernel_end = KERNEL + image.kernel.size();
    const uint32_t window_end = KERNEL - image["zero_area_end"] - 0x103ff8;
    // Here the heap ends exactly where the page directory begins, 16 KiB below the kernel. One
    // word higher they would overlap, so the image moves.
    const uint32_t heap_below = KERNEL - 0x4000 - image["heap_end"];
    // The lowest address at which base_of_copy no longer counts the caches as pending.
    const uint32_t window_start = KERNEL - image["early_cache_decision"] - 8;
    // From here up, the code that does the unpacking starts at or above the kernel's end, rounded
    // up to a word. A kernel of 0x300ff bytes ends at 0x480380ff, so that code may start at
    // 0x48038100.
    const uint32_t code_above = (kernel_end + 3) / 4 * 4 - image["image_fixup_and_unpack"];
    std::vector<placement> list = {
        {0x42000000 - (image["boot_restart"] & ~31) - 32, false}, // straddles two uncached sections
        {window_end, false},
        {window_end + 4, false},
        {heap_below, false},
        {heap_below + 4, true},
        {RAM, true},
        {KERNEL - 0x4000, true},
        {window_start - 4, true},
        {window_start, true},
        {KERNEL, true},
        {KERNEL + 0x10000, true},
        {code_above - 4, true},
        {code_above, false},
        {kernel_end / 32 * 32, false},
        {RAM + 300 * MIB, false},
    };
    // Steps through the last 0x200 bytes below the border. These addresses are multiples of 32, so
    // the sweep does not skip them in HYP mode.
    for (uint32_t address = code_above / 32 * 32 - 0x200; address < code_above; address += 32)
        list.push_back({address, true});
    return list;
}

/// Where the header would lie if it moved with the rest.
uint32_t base_of_copy(const packed_image& image, uint32_t address) {
    // The pending flag is bit 0 of the kernel's address and so takes part in the sum below. With
    // 0x300ff bytes the sum is 0x480389ff, which rounds down to 0x48038900; the flag makes it
    // 0x48038a00 and the copy lands 0x100 higher.
    const bool caches_pending = address + image["early_cache_decision"] + 8 < KERNEL;
    const uint32_t copy = (KERNEL + caches_pending + image.kernel.size() + 0x900) & ~0xff;
    // Copying starts at boot_restart, rounded down to 32 bytes. What lies before it stays behind,
    // so the base returned here is only a reference for symbol offsets.
    const uint32_t source = (address + image["boot_restart"]) & ~31;
    return address + copy - source;
}

class BootSweep : public testing::TestWithParam<std::tuple<uint32_t, bool>> {};

TEST_P(BootSweep, PlacesTheKernelFromEveryLoadAddress) {
    const auto [mode, has_range] = GetParam();
    // The first size leaves the least room in front of the copy; the second ends on a word.
    const packed_image image = pack_image(test_kernel(has_range ? 0x300ff : 0x30000));
    const bytes tree = has_range ? tree_with_range(RAM) : tree_with("");
    // Without a range, RAM + 300 MiB is skipped, for example: 0x5ac00000 >> 27 is 11 and RAM >> 27
    // is 9, so the kernel would go elsewhere.
    for (const auto [address, moves] : borders(image)) {
        // Without a range the image's own 128 MiB decide, and the HYP vectors need their alignment.
        if ((!has_range && address >> 27 != RAM >> 27) || (mode == HYP_MODE && address % 32 != 0))
            continue;
        SCOPED_TRACE("loaded at " + hex(address));
        qemu_machine machine(virt_board(mode));
        const kernel_entry entry = boot(machine, image, address, mode, tree);
        EXPECT_EQ(entry.pc, KERNEL);

        // Where the image ran shows in the heap that it set up.
        const uint32_t base = moves ? base_of_copy(image, address) : address;
        EXPECT_EQ(machine.word(base + image["heap_base"]), base + image["stack_top"]);
        if (mode == HYP_MODE)
            EXPECT_EQ(entry.hvbar, base + image["kernel_entry_hyp_vectors"]);
    }
}

// Bool() gives false and true, so each mode sweeps once with the range and once without.
INSTANTIATE_TEST_SUITE_P(ModesAndRanges, BootSweep,
                         testing::Combine(testing::Values(SVC_MODE, HYP_MODE), testing::Bool()));

TEST(Boot, RunsAtAddressZero) {
    // The memory starts at 64 MiB, above the image, so the kernel must follow the tree to
    // 0x4008000. The four zero bytes are no tree and leave it at 0x8000.
    const bytes elsewhere =
        compile_tree(R"(/ { m { device_type = "memory"; reg = <0x4000000 1>; }; };)");
    for (const auto& [boot_data, kernel] :
         {std::pair{bytes(4), 0x8000u}, {elsewhere, 0x4008000u}}) {
        qemu_machine machine({"-M xilinx-zynq-a9", 0, 512});
        EXPECT_EQ(boot(machine, shipped_image(), 0, SVC_MODE, boot_data).pc, kernel);
    }
}

TEST(Boot, RelocatesPastALargeKernelWhereTheCachedWindowWraps) {
    board large = virt_board();
    // 3 GiB from 0x40000000 reach the top of the address space. The 256 MiB window from 0xf8000000
    // would end beyond it.
    large.ram_mib = 3072;
    qemu_machine machine(large);
    const packed_image image = pack_image(test_kernel(1000) + bytes(17 * MIB));
    EXPECT_EQ(boot(machine, image, 0xf8008000, SVC_MODE, bytes(4)).pc, 0xf8008000u);
}

TEST(Boot, LeavesMostOfItsStackUnused) {
    qemu_machine machine(virt_board());
    const packed_image& image = shipped_image();
    const uint32_t address = RAM + 16 * MIB;
    boot(machine, image, address, SVC_MODE, tree_with_range(RAM));
    // The clearing of the zero area may reach into the stack's lowest 16 bytes.
    uint32_t lowest = address + image["zero_area_end"] + 16;
    // The stack grows down, so the first word from the bottom that lost its fill marks the deepest
    // use.
    while (machine.word(lowest) == 0xa5a5a5a5)
        lowest += 4;
    const uint32_t used = address + image["stack_top"] - lowest;
    printf("The stack's high-water mark is %u bytes.\n", used);
    // Zero would mean that the scan had met an untouched stack. If it ran past the top, the
    // unsigned difference would wrap and break the upper limit.
    EXPECT_GT(used, 0u);
    EXPECT_LT(used, 2 * KIB);
}

/// The console of a boot with one word of the image changed.
std::string console_with(const packed_image& image, uint32_t offset, uint32_t word,
                         uint32_t address = RAM + 16 * MIB) {
    qemu_machine machine(virt_board());
    machine.write(address, image.file);
    // Has to follow the writing of the file, which would overwrite the changed word.
    machine.write(address + offset, le32(word));
    machine.run_loader({.pc = address});
    return machine.console;
}

std::string halted(const std::string& reason) {
    return "\n\n" + reason + "\n\n -- System halted";
}

TEST(Boot, TellsTheBoardsHookHowTheUnpackingEnds) {
    const packed_image image = pack_image(test_kernel(), WITH_CONSOLE);
    const std::string start = "Uncompressing Tuvol...";
    // The good case: a boot still succeeds with the word at image_start zeroed.
    EXPECT_THAT(console_with(image, image["image_start"], 0),
                HasSubstr(start + " done, booting the kernel.\nSample"));
    // Zeroing the first word spoils the format's magic bytes. 1000 bytes further in, the header is
    // intact and the error turns up only in the packed data.
    EXPECT_EQ(console_with(image, image["packed_kernel"], 0),
              start + halted("Input is not in the XZ format (wrong magic bytes)"));
    EXPECT_EQ(console_with(image, image["packed_kernel"] + 1000, 0),
              start + halted("XZ-compressed data is corrupt"));
}

TEST(Boot, HaltsOnAWrongUnpackedSize) {
    constexpr uint32_t SIZE = 0x121f10;
    // Only the stored size is changed; the data still unpacks to SIZE bytes. With 0xc0000000
    // added, the kernel's end is 0x108129f10, which wraps to 0x08129f10, below the kernel.
    const packed_image image = pack_image(test_kernel(SIZE), WITH_CONSOLE);
    // The image lies where the kernel goes. The last two would end outside RAM, and wrap.
    for (const uint32_t size : {SIZE - 1, SIZE + 1, SIZE - 0x20000, SIZE - 0x100000,
                                SIZE + 0x40000000, SIZE + 0xc0000000})
        EXPECT_EQ(console_with(image, image["kernel_unpacked_size"], size, KERNEL),
                  "Uncompressing Tuvol..." + halted("XZ-compressed data is corrupt"))
            << hex(size);
}

TEST(Boot, TrapsHaltEvenBeforeTheFixUp) {
    const packed_image image = pack_image(test_kernel(), WITH_CONSOLE);
    // The start-up code's first call into C++ is diverted. It has no boot data, so r1 is 0.
    const uint32_t from = image["dt_usable_ram_start"];
    const auto console_of = [&](const std::string& routine) {
        // Encodes an unconditional ARM branch, whose offset counts words from 8 bytes past the
        // instruction. A routine 0x100 bytes ahead gives (0x100 - 8) / 4 = 0x3e, so 0xea00003e.
        // The mask keeps 24 bits, which also makes a backward distance right after the subtraction
        // has wrapped.
        const uint32_t branch = 0xea000000 | ((image[routine] - from - 8) / 4 & 0xffffff);
        return console_with(image, from, branch);
    };
    // There is no "Uncompressing" line in front, because the unpacking has not begun.
    EXPECT_EQ(console_of("__aeabi_uidiv"), halted("Attempting division by 0!"));
    EXPECT_EQ(console_of("__aeabi_idivmod"), halted("Attempting division by 0!"));
    EXPECT_EQ(console_of("__stack_chk_fail"), halted("detected buffer overflow"));
}

TEST(Boot, UBootRecognisesAndStartsTheImage) {
    const packed_image& image = shipped_image();
    for (const uint32_t mode : {SVC_MODE, HYP_MODE}) {
        qemu_machine machine(virt_board(mode));
        // The first newline stops the countdown, and the command then starts the kernel that QEMU
        // was given.
        machine.typed = {{"stop autoboot", "\nrun bootcmd_qfw\n"}};
        machine.run(U_BOOT + " -kernel " + image.path);
        const kernel_entry entry = machine.checked_entry(image.kernel, mode);
        EXPECT_EQ(entry.pc, 0x40008000u);
        // The magic number of a device tree: r2 must point to one.
        EXPECT_EQ(machine.read(entry.r2, 4), from_hex("d00dfeed"));
        // U-Boot prints the image's extent as its header states it, so this checks the header
        // against the file's true size.
        EXPECT_THAT(machine.console, HasSubstr(hex(image.file.size()) + " ]"));
    }
}

TEST(Handover, SwitchesItsOwnMmuOnWhereFirmwareHasNone) {
    const packed_image& image = shipped_image();
    // The image lies right behind the kernel.
    const uint32_t address = KERNEL + 0x5000;
    for (const uint32_t mode : {SVC_MODE, HYP_MODE}) {
        qemu_machine machine(virt_board(mode));
        machine.write(address, image.file);
        machine.run_loader(
            {mode, KERNEL, RAM + MIB, 100, address + image["firmware_stub_handover"]});
        const kernel_entry entry = machine.checked_entry(image.kernel, mode);
        EXPECT_EQ(entry.r1, 0xffffffffu);
        EXPECT_EQ(entry.r2, RAM + MIB);
        EXPECT_EQ(entry.pc, KERNEL);
        // The entry for the megabyte at 0x48000000, in the table 16 KiB below the kernel.
        // 0x48000c0e is a cacheable section, which shows that the image built its own page
        // directory.
        EXPECT_EQ(machine.word(RAM + 0x4000 + 4 * 0x480), 0x48000c0eu);
        EXPECT_EQ(entry.cpsr & IRQ_AND_FIQ_MASKED, mode == HYP_MODE ? IRQ_AND_FIQ_MASKED : 0);
        EXPECT_EQ(entry.hvbar, mode == HYP_MODE ? address + image["kernel_entry_hyp_vectors"] : 0);
    }
}

} // namespace
