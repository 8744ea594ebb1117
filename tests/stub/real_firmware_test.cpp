// The built image under EDK II and under U-Boot's UEFI.
#include <gmock/gmock.h>
#include <libfdt.h>

#include "tests/support/guids.h"
#include "tests/support/image.h"
#include "tests/support/kernel_view.h"
#include "tests/support/real_firmware.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Numbers of the UEFI memory types EfiLoaderData and EfiACPIReclaimMemory. The first is free for
// the kernel to reuse once it has finished with the contents, the second after it has read the
// tables in it.
constexpr uint32_t LOADER_DATA = 2;
constexpr uint32_t ACPI_RECLAIM = 9;

// The order of the lines matters: the debug case in the first test keeps line one, puts its own
// line after it and takes the rest from "Entering" on.
const std::string PLAIN_BOOT = "Booting Tuvol Kernel...\n"
                               "Entering in SVC mode with MMU enabled\n"
                               "Using DTB from configuration table\n"
                               "Exiting boot services...\n";

// Starts with a space so that it can follow any other QEMU arguments. The options can hold spaces
// and quotes, as in root=/dev/vda "a b", and have to reach -append as a single argument.
std::string given_directly(const std::string& options,
                           const std::string& image = shipped_image().path) {
    return " -kernel " + image + " -append " + shell_word(options);
}

// Reads the result with the shipped image's kernel, so a test that packs another kernel has to
// call run and look at the machine itself.
kernel_view boot(qemu_machine& machine, const std::string& options, uint32_t mode = SVC_MODE) {
    machine.run(options, "Shell");
    return {machine, shipped_image().kernel, mode};
}

/// What holds under every firmware.
void check_kernels_view(const kernel_view& view, uint32_t mode, bool has_virtual_map) {
    // RAM on QEMU's virt board begins at 0x40000000, so the kernel is entered 0x8000 bytes, or 32
    // KiB, above its start.
    EXPECT_EQ(view.entry.pc, 0x40008000u);
    // The reservation begins 0x5000 bytes below the entry point, at the reserve_addr that the
    // debug message prints, and all 32 MiB must have the one type.
    EXPECT_EQ(view.memory_type(0x40003000, 32 * MIB), LOADER_DATA);
    EXPECT_EQ(view.memory_type(view.entry.r2, view.tree.size()), LOADER_DATA);
    EXPECT_EQ(view.memory_type(view.table_address(guid::MEMORY_MAP), 24), ACPI_RECLAIM);
    EXPECT_EQ(tree_text(view.tree, "/cpus/cpu@0", "compatible"), "arm,cortex-a15");
    // Holds for a tree from a file too: FILE_TREE has a reservation, and none may be left when the
    // kernel gets the tree.
    EXPECT_EQ(fdt_num_mem_rsv(view.tree.data()), 0);
    EXPECT_EQ(view.table(guid::RESERVED_REGIONS, 16), bytes(16));

    // Two pairs of CPSR and SCTLR, at offsets 0 and 8. Each must show the expected mode in the low
    // five bits of CPSR, and the MMU (bit 0) and data cache (bit 2) enabled in SCTLR.
    const bytes record = view.table(guid::PROCESSOR_MODE, 16);
    for (const size_t offset : {0, 8}) {
        EXPECT_EQ(number_at(record, offset) & 0x1f, mode);
        EXPECT_EQ(number_at(record, offset + 4) & 5, 5u);
    }
    constexpr uint32_t CP15BEN = 0x20;
    // The kernel is entered with the second recorded SCTLR, except that the MMU and data cache are
    // off and the CP15 barriers are on. A low byte of 0x0d, for example, becomes 0x08 and then
    // 0x28.
    EXPECT_EQ(view.entry.sctlr, (number_at(record, 12) & ~5u) | CP15BEN);
    // Bits 6 to 8 are the masks for FIQ, IRQ and asynchronous aborts; in SVC mode they must arrive
    // as they were recorded.
    if (mode == SVC_MODE)
        EXPECT_EQ(view.entry.cpsr & 0x1c0, number_at(record, 8) & 0x1c0);

    // Virtual addresses are handed out upwards from 512 MiB in the order of the memory map, so
    // `next` is the lowest address that the next runtime region may have.
    uint64_t next = 0x20000000;
    for (const EFI_MEMORY_DESCRIPTOR& region : view.memory_map) {
        // Bit 63 is EFI_MEMORY_RUNTIME; regions without it get no virtual address to check.
        if (region.Attribute >> 63 == 0)
            continue;
        if (has_virtual_map) {
            // A gap below 2 MiB leaves room for alignment, and the offset within 64 KiB must
            // survive. Three pages at physical 0x7bf51000 may go to 0x20001000, for example: both
            // end in 0x1000, and `next` becomes 0x20004000.
            EXPECT_GE(region.VirtualStart, next);
            EXPECT_LT(region.VirtualStart, next + 2 * MIB);
            EXPECT_EQ(region.VirtualStart % 0x10000, region.PhysicalStart % 0x10000);
            next = region.VirtualStart + region.NumberOfPages * 4096;
        } else {
            EXPECT_EQ(region.VirtualStart, region.PhysicalStart);
        }
    }
}

TEST(Edk2, StartsTheKernelAtEachConsoleLevel) {
    const std::pair<std::string, std::string> cases[] = {
        {"root=/dev/vda \"a b\"", PLAIN_BOOT},
        {"quiet", ""},
        {"quiet efi=debug,novamap",
         "Booting Tuvol Kernel...\nDEBUG: image addr == 0x40008000, reserve_addr == 0x40003000\n" +
             PLAIN_BOOT.substr(PLAIN_BOOT.find("Entering"))},
    };
    // Each case gets a new machine. Only the last one ends in novamap, so only there do the
    // runtime regions keep their physical addresses.
    for (const auto& [options, messages] : cases) {
        qemu_machine machine(virt_board());
        const kernel_view view = boot(machine, edk2() + given_directly(options));
        check_kernels_view(view, SVC_MODE, !options.ends_with("novamap"));
        // The options must come through unchanged, including the quotes in the first case.
        EXPECT_EQ(tree_text(view.tree, "/chosen", "bootargs"), options);
        EXPECT_EQ(view.messages(), messages);
        for (const char* absent : {guid::SCREEN, guid::INITRD, guid::TCG_LOG})
            EXPECT_FALSE(view.has_table(absent)) << absent;
    }
}

// A named tree that cannot be opened is fatal: the stub returns to the firmware, which goes on to
// its shell, and no kernel runs. The errors appear although the options say quiet.
TEST(Edk2, GetsControlBackAfterAFailure) {
    qemu_machine machine(virt_board());
    machine.run(edk2() + given_directly("quiet dtb=missing"), "Shell");
    // Searches the raw console, where the stub's lines still have the "EFI stub: " prefix that
    // messages() leaves out.
    EXPECT_THAT(machine.console,
                HasSubstr("EFI stub: ERROR: Failed to open file: missing\n"
                          "EFI stub: ERROR: Failed to load device tree!\n"
                          "EFI stub: ERROR: Failed to update FDT and exit boot services\n"));
    EXPECT_THAT(machine.console,
                testing::AllOf(HasSubstr("Shell"), Not(HasSubstr("Sample kernel"))));
}

TEST(UBootUefi, StartsTheKernelFromADiskInEitherMode) {
    const packed_image& image = shipped_image();
    for (const auto& [mode, options] : {std::pair{SVC_MODE, "efi=novamap"}, {HYP_MODE, "ro"}}) {
        qemu_machine machine(virt_board(mode));
        // Has to be set before boot. The first newline is the key press that interrupts the
        // countdown; the rest is typed at the prompt that follows.
        machine.typed = {
            {"stop autoboot", "\nsetenv bootargs " + std::string(options) + "; boot\n"}};
        // EFI/BOOT/BOOTARM.EFI is the default name that UEFI looks for on a removable disk for
        // 32-bit ARM, so no boot entry is needed.
        const kernel_view view =
            boot(machine, U_BOOT + fat_disk({{"EFI/BOOT/BOOTARM.EFI", image.file}}), mode);
        // The SVC case is the one with efi=novamap, so a virtual map is expected just in HYP mode.
        check_kernels_view(view, mode, mode == HYP_MODE);
        EXPECT_EQ(tree_text(view.tree, "/chosen", "bootargs"), options);
        if (mode == HYP_MODE) {
            EXPECT_THAT(view.messages(), HasSubstr("Entering in HYP mode with MMU enabled\n"));
            // HVBAR still points at the vectors inside the stub's image, so taking away their
            // offset gives the load address: 0x5c001200 less 0x1200 would be 0x5c000000. The "MZ"
            // of the PE header confirms it. The memory has to stay loader code up to heap_end,
            // because those vectors are still in use.
            const uint32_t base = view.entry.hvbar - image["kernel_entry_hyp_vectors"];
            EXPECT_EQ(machine.read(base, 2), ascii("MZ"));
            EXPECT_EQ(view.memory_type(base, image["heap_end"]), 1u); // all of it EfiLoaderCode
        }
    }
}

// The table holds a 32-bit address and a 32-bit size. The type is checked over the whole disk
// before its bytes are read from the machine's memory.
bytes ram_disk_of(const kernel_view& view) {
    const bytes location = view.table(guid::INITRD, 8);
    EXPECT_EQ(view.memory_type(number_at(location, 0), number_at(location, 4)), LOADER_DATA);
    return view.machine.read(number_at(location, 0), number_at(location, 4));
}

TEST(Edk2, ProvidesTheRamDiskUnlessToldNot) {
    // An odd size that fills no whole number of pages, so a length rounded up to a page or a word
    // would show.
    const bytes disk = noise(100'001);
    const std::string provider = edk2() + " -initrd " + scratch_file("initrd", disk);
    qemu_machine machine(virt_board());
    const kernel_view view = boot(machine, provider + given_directly("ro"));
    EXPECT_TRUE(ram_disk_of(view) == disk);
    // Ending in "Using" pins the order: the disk is loaded before the device tree is chosen.
    EXPECT_THAT(view.messages(),
                HasSubstr("Loaded initrd from TUVOL_EFI_INITRD_MEDIA_GUID device path\nUsing"));

    qemu_machine other(virt_board());
    // The provider is still there; noinitrd alone must keep the table from being installed.
    EXPECT_FALSE(boot(other, provider + given_directly("noinitrd")).has_table(guid::INITRD));
}

// The model tells this tree from the firmware's own, and the reservation is there to be removed.
const std::string FILE_TREE = "/memreserve/ 0x1000 0x1000; / { model = \"from a file\"; };";

TEST(Edk2, LoadsFilesFromItsOwnDiskAndByDevicePath) {
    // Different seeds make a swapped or repeated file visible. The odd first length shows that the
    // files are joined without padding: the second starts at byte 5001 and the third at 75001.
    const bytes first = noise(5001, 1), second = noise(70'000, 2), third = noise(3, 3);
    // Mixes both kinds of slash, a letter outside ASCII, and a full device path to partition 1 of
    // the second disk. Its Pci(0x4,0x0) has to agree with the 4 given to fat_disk below.
    const std::u16string options = u"initrd=\\boot\\a é initrd=/boot/b dtb=t.dtb initrd="
                                   u"PciRoot(0x0)/Pci(0x4,0x0)/HD(1,MBR,0,0x800,0x20000)/\\d\\c";
    const std::string own_disk = fat_disk({{"tuvol.efi", shipped_image().file},
                                           {"boot/a", first},
                                           {"boot/b", second},
                                           {"t.dtb", compile_tree(FILE_TREE)}});
    qemu_machine machine(virt_board());
    const kernel_view view = boot(machine, edk2(boot_next(u"\\tuvol.efi", options)) + own_disk +
                                               fat_disk({{"d/c", third}}, 4));
    EXPECT_TRUE(ram_disk_of(view) == first + second + third);
    EXPECT_EQ(tree_text(view.tree, "/", "model"), "from a file");
    EXPECT_EQ(fdt_num_mem_rsv(view.tree.data()), 0);
    // The options arrive as UTF-16 and must reach the tree as UTF-8, which the é would reveal.
    EXPECT_THAT(tree_text(view.tree, "/chosen", "bootargs"),
                testing::StartsWith("initrd=\\boot\\a é "));
    EXPECT_THAT(view.messages(),
                HasSubstr("Loaded initrd from command line option\nUsing DTB from command line\n"));
}

TEST(Edk2, DoesNotInheritTheRamDiskOfAFailedStart) {
    // The first start loads its disk and then fails for want of a tree; the second starts the
    // kernel in the same firmware session, where a table left by the first would still be
    // installed.
    const bytes script = ascii("fs0:\r\nt.efi initrd=a dtb=missing\r\nt.efi noinitrd\r\n");
    qemu_machine machine(virt_board());
    // The shell waits for a key before it runs startup.nsh; the return ends the wait.
    machine.typed = {{"startup.nsh", "\r"}};
    machine.run(
        edk2() +
        fat_disk({{"t.efi", shipped_image().file}, {"a", noise(5000)}, {"startup.nsh", script}}));
    const kernel_view view(machine, shipped_image().kernel, SVC_MODE);
    // Comes from the first start, and proves that there was a disk to leave behind.
    EXPECT_THAT(view.messages(), HasSubstr("Loaded initrd from command line option\n"));
    EXPECT_FALSE(view.has_table(guid::INITRD));
}

TEST(Edk2, BootsWithoutARamDiskThatIsADirectory) {
    qemu_machine machine(virt_board());
    // The image lies in boot, so initrd=boot names something that opens but has no contents to
    // read. The kernel is still started, without a disk.
    const kernel_view view =
        boot(machine, edk2(boot_next(u"\\boot\\tuvol.efi", u"initrd=boot")) +
                          fat_disk({{"boot/tuvol.efi", shipped_image().file}}));
    EXPECT_THAT(
        view.messages(),
        HasSubstr("ERROR: Failed to read file\nERROR: Failed to load initrd: 0x80000001\n"));
}

bytes sha256_of(const bytes& data) {
    // Reading from standard input makes sha256sum print "-" for the name, which from_hex passes
    // over. A file name could add hexadecimal letters to the digest.
    return from_hex(output_of("sha256sum <" + scratch_file("data", data)));
}

/// Whether `events` ends with a tagged event for PCR 9 that holds the SHA-256 of `data`.
testing::AssertionResult ends_with_measurement(const bytes& events, uint32_t tag,
                                               const std::string& text, const bytes& data) {
    // The event's size counts the tag, the text's length, the text and its terminator, 4 + 4 + n +
    // 1. For "Tuvol initrd" n is 12, which gives a size of 21 and a length of 13.
    const bytes tail =
        le32(text.size() + 9) + le32(tag) + le32(text.size() + 1) + ascii(text) + bytes(1);
    const bytes head = le32(9) + le32(6);
    // 0x0b is the TCG's number for SHA-256, and stands directly before the digest in the event.
    const bytes digest = le16(0x0b) + sha256_of(data);
    // Takes the last event for PCR 9 with type 6, so that an equal digest in an earlier event does
    // not count. Without such an event the search below has an empty range and reports a different
    // digest.
    const auto start = std::find_end(events.begin(), events.end(), head.begin(), head.end());
    // For events shorter than the tail the subtraction wraps around, and slice throws instead of
    // reading.
    if (slice(events, events.size() - tail.size(), tail.size()) != tail)
        return testing::AssertionFailure() << "the last event is not " << text;
    if (std::search(start, events.end(), digest.begin(), digest.end()) == events.end())
        return testing::AssertionFailure() << "the digest differs";
    return testing::AssertionSuccess();
}

TEST(Edk2, MeasuresIntoTheTpmAndCopiesItsLog) {
    const bytes disk = noise(10'000);
    const std::string state = scratch_path("tpm");
    qemu_machine machine(virt_board());
    // Starts the TPM emulator in the background and waits until its socket exists, as QEMU could
    // not connect before that. The timeout ends an emulator that is left over.
    machine.before = "mkdir -p " + state +
                     " && timeout 120 swtpm socket --tpm2 --terminate --tpmstate dir=" + state +
                     " --ctrl type=unixio,path=" + state +
                     "/socket >/dev/null 2>&1 <&- & until [ -S " + state +
                     "/socket ]; do sleep 0.05; done; ";
    const kernel_view view = boot(
        machine, edk2() + given_directly("ro") + " -initrd " + scratch_file("initrd", disk) +
                     " -chardev socket,id=socket,path=" + state + "/socket" +
                     " -tpmdev emulator,id=tpm,chardev=socket -device tpm-tis-device,tpmdev=tpm");
    EXPECT_THAT(view.messages(), HasSubstr("device path\nMeasured initrd data into PCR 9\n"));

    // Reads the length first, since the table's size depends on it: nine bytes of header, the log,
    // and three bytes of padding make 12 + length.
    const uint32_t length = number_at(view.table(guid::TCG_LOG, 4), 0);
    const bytes copy = view.table(guid::TCG_LOG, 12 + length);
    EXPECT_EQ(view.memory_type(view.table_address(guid::TCG_LOG), copy.size()), ACPI_RECLAIM);
    EXPECT_EQ(copy[8], 2);
    // The first event has the old format, with 32 bytes before its data.
    EXPECT_EQ(slice(copy, 9 + 32, 15), ascii("Spec ID Event03"));
    // The firmware adds a word for its RAM disk to the options, and a terminator.
    const bytes log = slice(copy, 9, length);
    EXPECT_TRUE(ends_with_measurement(log, 0x8f3b22ed, "LOADED_IMAGE::LoadOptions",
                                      utf16(u"ro initrd=initrd") + le16(0)));

    // The disk is measured after the copy, so it is the first of the final events that are new.
    const uint32_t known = number_at(copy, 4);
    const bytes head = le32(9) + le32(6);
    const auto last_event = std::find_end(log.begin(), log.end(), head.begin(), head.end());
    // The disk's event has the same digests as the options' event, the last in the log, and
    // differs in length just by its text: 25 letters against 12, so 13 bytes less.
    const uint32_t size = log.end() - last_event - 13;
    EXPECT_TRUE(ends_with_measurement(
        slice(view.table(guid::FINAL_EVENTS, 16 + known + size), 16 + known, size), 0x8f3b22ec,
        "Tuvol initrd", disk));
}

TEST(Edk2, SetsAndDescribesTheDisplay) {
    const std::tuple<std::string, uint32_t, uint32_t> cases[] = {
        {"640x480-bgr", 640, 480}, {"auto", 1024, 768}, {"list", 800, 600}};
    for (const auto& [items, width, height] : cases) {
        qemu_machine machine(virt_board());
        // The list item makes the stub print the modes and wait for a key.
        machine.typed = {{"Press any key", "k"}};
        const kernel_view view =
            boot(machine, edk2() + " -device ramfb" + given_directly("video=efifb:" + items));
        const bytes screen = view.table(guid::SCREEN, 64);
        // The address is the firmware's choice, so it is taken from the record and checked by its
        // memory type. Sizes follow from four bytes per pixel: 640x480 needs 2560 bytes per line
        // and 1228800 in all.
        const uint32_t framebuffer = number_at(screen, 0x18);
        EXPECT_EQ(screen,
                  bytes(15) + from_hex("70 0000") + le16(width) + le16(height) + le16(32) +
                      le32(framebuffer) + le32(4 * width * height) + bytes(4) + le16(4 * width) +
                      from_hex("0810 0808 0800 0818 00000000 0100 0000 01000000 00000000 0000"));
        EXPECT_EQ(view.memory_type(framebuffer, 4 * width * height), 0u); // EfiReservedMemoryType
        EXPECT_EQ(view.messages(), PLAIN_BOOT);
        // Modes are listed on request only, with the star at the current one, 800x600, which list
        // leaves in place.
        EXPECT_EQ(machine.console.find("Mode   1 * : Resolution 800x600-bgr\n") !=
                      std::string::npos,
                  items == "list");
    }
}

TEST(Edk2, GivesAFreshSeedAndUsesTheStoredOneOnce) {
    const bytes stored = noise(16);
    const std::string options = edk2({{guid::ENTROPY, u"RandomSeed", stored}}) +
                                " -device virtio-rng-pci" + given_directly("");
    qemu_machine first(virt_board());
    // The stored 16 bytes follow 32 fresh ones, so the table has 4 + 32 + 16 bytes and the stored
    // seed begins at 36.
    const bytes with_stored = boot(first, options).table(guid::ENTROPY, 4 + 48);
    EXPECT_EQ(number_at(with_stored, 0), 48u);
    EXPECT_EQ(slice(with_stored, 36, 16), stored);

    // Uses the same options, and so the same variable store, after the first boot. A size of 32
    // shows that the stored seed was gone by then, and the fresh part must differ.
    qemu_machine second(virt_board());
    const bytes without = boot(second, options).table(guid::ENTROPY, 4 + 32);
    EXPECT_EQ(number_at(without, 0), 32u);
    EXPECT_NE(slice(without, 4, 32), slice(with_stored, 4, 32));
}

TEST(Edk2, StopsABridgesBusMasteringOnRequest) {
    constexpr uint32_t BUS_MASTER = 4;
    // The probe runs in front of the test kernel and leaves the bridge's command register in its
    // own second word, where the lambda below reads it.
    const packed_image image = pack_image(arm_program("test_pci_probe") + test_kernel());
    const auto command_register = [&](const std::string& options) {
        qemu_machine machine(virt_board());
        machine.run(edk2() + given_directly(options, image.path) +
                    " -device pci-bridge,id=bridge,chassis_nr=1,addr=5"
                    " -device virtio-rng-pci,bus=bridge,addr=1");
        EXPECT_EQ(machine.entry().r1, 0xffffffffu);
        return machine.word(0x40008000 + 4);
    };
    const uint32_t usual = command_register("");
    // Without the option the bit has to be set, or the next check would prove nothing. After that
    // only this bit may differ: 7 would become 3.
    EXPECT_EQ(usual & BUS_MASTER, BUS_MASTER);
    EXPECT_EQ(command_register("efi=disable_early_pci_dma"), usual & ~BUS_MASTER);
}

TEST(Edk2, UnderSecureBootStartsTheSignedImageAndIgnoresATreeFile) {
    const std::string key = scratch_path("key");
    const std::string signed_image = scratch_path("signed");
    output_of("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -keyout " + key + " -out " +
              key + ".pem" + " && openssl x509 -in " + key + ".pem -outform der -out " + key +
              ".der" + " && sbsign --key " + key + " --cert " + key + ".pem --output " +
              signed_image + " " + shipped_image().path);
    const bytes certificate = read_file(key + ".der");
    // An EFI_SIGNATURE_LIST with one X.509 certificate: 28 bytes of header, a 16-byte owner, then
    // the certificate. For 800 bytes of certificate the list's size is 844 and the signature's
    // 816.
    const bytes list = guid_bytes("a5c059a1-94e4-4aa7-87b5-ab155c2bf072") +
                       le32(44 + certificate.size()) + le32(0) + le32(16 + certificate.size()) +
                       bytes(16) + certificate;
    std::vector<stored_variable> variables = boot_next(u"\\tuvol.efi", u"dtb=t.dtb");
    // One certificate serves as platform key, key exchange key and allowed signer. Enrolling PK is
    // what takes the firmware out of setup mode, and db has a vendor GUID of its own.
    variables.push_back({guid::GLOBAL_VARIABLE, u"PK", list, true});
    variables.push_back({guid::GLOBAL_VARIABLE, u"KEK", list, true});
    variables.push_back({"d719b2cb-3d3a-4596-a3bc-dad00e67656f", u"db", list, true});
    // Both runs differ in the image alone, so the refusal below can only come from its lack of a
    // signature.
    const auto options_for = [&](const bytes& image) {
        return edk2(variables) +
               fat_disk({{"tuvol.efi", image}, {"t.dtb", compile_tree(FILE_TREE)}});
    };

    qemu_machine machine(virt_board());
    const kernel_view view = boot(machine, options_for(read_file(signed_image)));
    check_kernels_view(view, SVC_MODE, true);
    EXPECT_THAT(view.messages(),
                HasSubstr("UEFI Secure Boot is enabled.\nERROR: Ignoring DTB from command line.\n"
                          "Using DTB from configuration table\n"));

    qemu_machine refusing(virt_board());
    refusing.run(options_for(shipped_image().file), "Access Denied");
    // The firmware must refuse the image before any of the stub's code has run.
    EXPECT_THAT(refusing.console,
                testing::AllOf(HasSubstr("tuvol.efi: Access Denied"), Not(HasSubstr("EFI stub"))));
}

} // namespace
