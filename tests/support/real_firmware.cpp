/*
 * Makes the QEMU options for EDK II's flash and for disks, and prepares the files behind them.
 * Variables are not set through the firmware: it boots once to format a copy of the blank flash,
 * and records in its own layout are then written behind those it left. boot_next() produces such
 * variables, to be passed to edk2(). The returned options are only text, and the files they name
 * are scratch files or the installed firmware.
 */
#include "tests/support/real_firmware.h"

#include <fstream>

#include "tests/support/guids.h"
#include "tests/support/qemu.h"

namespace {

const std::string BLANK_FLASH = "/usr/share/AAVMF/AAVMF32_VARS.fd";

// The store's records: a header, the name and the data, on boundaries of four bytes.
constexpr uint32_t FIRST_RECORD = 0x64;
// Two marks of 2 bytes, 4 of attributes, 28 that are left zero here, two sizes of 4 and a GUID of
// 16 make 60. The sizes start at 2 + 2 + 4 + 28 = 36.
constexpr uint32_t RECORD_HEADER_SIZE = 60;
constexpr uint32_t RECORD_SIZES_OFFSET = 36;
constexpr uint16_t RECORD_MARK = 0x55aa;
constexpr uint16_t RECORD_VALID = 0x3f;
// Non-volatile, and readable both by boot services and at runtime.
constexpr uint32_t STORED_AND_ALWAYS_READABLE = 7;
constexpr uint32_t TIME_BASED_AUTHENTICATION = 0x20;

// The order of the drives matters: the first becomes the flash that holds the code, the second the
// one with the variables. `variables` may carry further drive options behind the file's name.
std::string flash_options(const std::string& variables) {
    return " -boot menu=on,splash-time=0"
           " -drive if=pflash,format=raw,readonly=on,file=/usr/share/AAVMF/AAVMF32_CODE.fd"
           " -drive if=pflash,format=raw,file=" +
           variables;
}

bytes record_of(const stored_variable& variable) {
    // The name's size counts its closing zero, so u"T" takes 4 bytes.
    const bytes name = utf16(variable.name) + le16(0);
    const uint32_t attributes =
        STORED_AND_ALWAYS_READABLE | (variable.authenticated ? TIME_BASED_AUTHENTICATION : 0);
    const bytes record = le16(RECORD_MARK) + le16(RECORD_VALID) + le32(attributes) + bytes(28) +
                         le32(name.size()) + le32(variable.data.size()) +
                         guid_bytes(variable.vendor) + name + variable.data;
    // Pads to four bytes with the value of erased flash. The negation is unsigned, so a record of
    // 70 bytes gets 2 more and one of 72 none. The sizes in the header leave the padding out.
    return record + bytes(-record.size() % 4, 0xff);
}

void append_records(const std::string& path, const std::vector<stored_variable>& variables) {
    bytes store(size_t{256} * KIB);
    std::fstream flash(path, std::ios::in | std::ios::out | std::ios::binary);
    flash.read(reinterpret_cast<char*>(store.data()), std::ssize(store));
    uint32_t end = FIRST_RECORD;
    // Steps from record to record until one lacks the mark, which is where free space starts. With
    // a name of 10 bytes and data of 5, 60 + 15 = 75 is rounded up to 76.
    while (number_at<uint16_t>(store, end) == RECORD_MARK) {
        const uint32_t sizes = end + RECORD_SIZES_OFFSET;
        end +=
            (RECORD_HEADER_SIZE + number_at(store, sizes) + number_at(store, sizes + 4) + 3) & ~3;
    }
    require(end != FIRST_RECORD, "the firmware has not formatted its flash");
    flash.seekp(end);
    for (const stored_variable& variable : variables) {
        const bytes record = record_of(variable);
        flash.write(reinterpret_cast<const char*>(record.data()), std::ssize(record));
    }
}

} // namespace

std::string edk2(const std::vector<stored_variable>& variables) {
    // With snapshot=on QEMU keeps the guest's writes in a temporary file, so the installed flash
    // can be used without a copy.
    if (variables.empty())
        return flash_options(BLANK_FLASH + ",snapshot=on");
    // The firmware formats the flash when it first starts, and the variables go behind its own.
    const std::string flash = scratch_path("flash");
    output_of("cp --sparse=always " + BLANK_FLASH + " " + flash);
    // This costs a whole boot. Waiting for the shell gives the firmware time to format the store,
    // without which append_records() has no record to follow.
    qemu_machine(virt_board()).run(flash_options(flash), "Shell");
    append_records(flash, variables);
    return flash_options(flash);
}

std::vector<stored_variable> boot_next(const std::u16string& file, const std::u16string& options) {
    // One file-path node and the end node. The length counts the node's head of 4 bytes, the name
    // and its closing zero: 6 characters give 6 + 12 = 18. The hex text holds that zero and the
    // end node.
    const bytes path =
        bytes{4, 4} + le16(6 + 2 * file.size()) + utf16(file) + from_hex("0000 7fff0400");
    // A load option: the active flag, the path's length, a title, the path, and then the options
    // for the program. The length must match `path` exactly, since the options start right behind
    // it.
    const bytes active_option =
        le32(1) + le16(path.size()) + utf16(u"T") + le16(0) + path + utf16(options);
    // BootNext holds the number from the other variable's name, 0x100 for Boot0100, so the two
    // have to change together.
    return {{guid::GLOBAL_VARIABLE, u"Boot0100", active_option},
            {guid::GLOBAL_VARIABLE, u"BootNext", le16(0x100)}};
}

std::string fat_disk(const std::map<std::string, bytes>& files, int slot) {
    const std::string disk = scratch_path("disk");
    std::string command = shell_word(SOURCE_DIR "/tools/make-disk") + " " + disk;
    for (const auto& [name, contents] : files)
        command += " " + scratch_file("file", contents) + " " + name;
    output_of(command);
    // The slot serves as both the drive's name and its PCI address, so two disks on one machine
    // need different slots.
    const std::string id = "disk" + std::to_string(slot);
    return " -drive if=none,format=raw,id=" + id + ",file=" + disk +
           " -device virtio-blk-pci,drive=" + id + ",addr=" + std::to_string(slot);
}
