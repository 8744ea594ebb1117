/*
 * Checks and decodes what a booted kernel was handed, working from the RAM of a stopped machine.
 * The constructor goes from the entry registers to the device tree, from there to the memory map
 * and the system table, and on to the configuration tables. Each step depends on the one before:
 * table pointers can be translated only once the map is known. The queries afterwards use these
 * copies, but still read RAM and console through the machine, which must therefore outlive the
 * view.
 */
#include "tests/support/kernel_view.h"

#include <libfdt.h>
#include <sstream>

#include "tests/support/guids.h"

namespace {

// A missing node gives a negative offset, for which libfdt finds no property either, so a missing
// node, a missing property and an empty one all come back empty.
bytes property_of(const bytes& tree, const std::string& node, const std::string& name) {
    int size;
    const void* value =
        fdt_getprop(tree.data(), fdt_path_offset(tree.data(), node.c_str()), name.c_str(), &size);
    return value != nullptr ? bytes_at(value, size) : bytes{};
}

// The stride comes from the record and not from sizeof, because UEFI lets firmware use descriptors
// longer than the structure.
std::vector<EFI_MEMORY_DESCRIPTOR> descriptors_in(const bytes& map, size_t stride) {
    std::vector<EFI_MEMORY_DESCRIPTOR> regions;
    for (size_t offset = 0; offset < map.size(); offset += stride)
        regions.push_back(number_at<EFI_MEMORY_DESCRIPTOR>(map, offset));
    return regions;
}

/// After SetVirtualAddressMap the system table's own pointers are virtual.
uint32_t to_physical(const std::vector<EFI_MEMORY_DESCRIPTOR>& map, uint32_t address) {
    for (const EFI_MEMORY_DESCRIPTOR& region : map) {
        // The subtraction is unsigned in 64 bits, so an address below the region wraps to a huge
        // offset and one comparison checks both ends. With a region at virtual 0x40000000 and
        // physical 0x5f000000, 0x40001044 gives 0x5f001044.
        const uint64_t offset = address - region.VirtualStart;
        // Bit 63 marks regions that the runtime services keep; only those get a virtual address.
        if (region.Attribute >> 63 != 0 && offset < region.NumberOfPages * 4096)
            return region.PhysicalStart + offset;
    }
    throw std::runtime_error("no runtime region holds " + hex(address));
}

} // namespace

std::string tree_text(const bytes& tree, const std::string& node, const std::string& property) {
    const bytes value = property_of(tree, node, property);
    // Text in a tree ends in a zero byte, which the result leaves out. In a list of strings the
    // inner zeros stay.
    require(value.empty() || value.back() == 0, property + " is no text");
    return value.empty() ? "" : std::string(value.begin(), value.end() - 1);
}

uint64_t chosen_number(const bytes& tree, const std::string& property, size_t size) {
    const bytes value = property_of(tree, "/chosen", property);
    require(value.size() == size, property + " is missing or of the wrong size");
    uint64_t number = 0;
    // The highest byte comes first: 00 00 01 20 becomes 0x120.
    for (const uint8_t byte : value)
        number = number << 8 | byte;
    return number;
}

std::vector<EFI_MEMORY_DESCRIPTOR> checked_memory_map(const bytes& tree, uint32_t record_address,
                                                      const bytes& record) {
    // The record starts with the map's size, the descriptor size and the version, in words at 0, 4
    // and 8. The descriptors start at 24, and that is where the tree points.
    require(chosen_number(tree, "tuvol,uefi-mmap-start", 8) == record_address + 24 &&
                chosen_number(tree, "tuvol,uefi-mmap-size", 4) == number_at(record, 0) &&
                chosen_number(tree, "tuvol,uefi-mmap-desc-size", 4) == number_at(record, 4) &&
                chosen_number(tree, "tuvol,uefi-mmap-desc-ver", 4) == number_at(record, 8),
            "the tree and the installed record describe different maps");
    return descriptors_in(slice(record, 24, number_at(record, 0)), number_at(record, 4));
}

kernel_view::kernel_view(const qemu_machine& booted, const bytes& kernel, uint32_t mode)
    : machine(booted), entry(booted.checked_entry(kernel, mode)) {
    // With a device tree in r2, all ones in r1 says that there is no machine number.
    require(entry.r1 == 0xffffffff, "r1 is a machine number");
    // The tree's total size is its second word, in big-endian order. The bytes 00 00 12 00 are
    // read as 0x120000 and swapped to 0x1200.
    tree = machine.read(entry.r2, __builtin_bswap32(machine.word(entry.r2 + 4)));
    require(fdt_check_full(tree.data(), tree.size()) == 0, "r2 is no valid tree");

    // Steps back from the descriptors to the head of their record. The word at 16 decides how much
    // is fetched, the word at 0 how much of that counts as the map.
    const uint32_t record = chosen_number(tree, "tuvol,uefi-mmap-start", 8) - 24;
    memory_map =
        checked_memory_map(tree, record, machine.read(record, 24 + machine.word(record + 16)));

    const uint32_t system_table = chosen_number(tree, "tuvol,uefi-system-table", 8);
    require(machine.read(system_table, 8) == ascii("IBI SYST"), "no system table");
    // In a 32-bit system table, 0x40 holds the number of configuration tables and 0x44 the pointer
    // to their list.
    const uint32_t list = to_physical(memory_map, machine.word(system_table + 0x44));
    for (uint32_t i = 0; i < machine.word(system_table + 0x40); i++)
        tables[machine.read(list + 20 * i, 16)] = machine.word(list + 20 * i + 16);
    // Each entry is a GUID of 16 bytes and a pointer of 4. The record installed under this GUID
    // has to be the very one that the tree describes, not a copy.
    require(table_address(guid::MEMORY_MAP) == record, "another memory map is installed");
}

uint32_t kernel_view::table_address(const std::string& guid) const {
    require(has_table(guid), "no table " + guid + "\n" + machine.console);
    return tables.at(guid_bytes(guid));
}

bytes kernel_view::table(const std::string& guid, uint32_t size) const {
    return machine.read(table_address(guid), size);
}

uint32_t kernel_view::memory_type(uint32_t address, uint32_t size) const {
    for (const EFI_MEMORY_DESCRIPTOR& region : memory_map) {
        if (address >= region.PhysicalStart &&
            address + uint64_t{size} <= region.PhysicalStart + region.NumberOfPages * 4096)
            return region.Type;
    }
    throw std::runtime_error("no one region holds " + hex(address) + "+" + hex(size));
}

std::string kernel_view::messages() const {
    const std::string prefix = "EFI stub: ";
    std::string text;
    std::istringstream lines(machine.console);
    for (std::string line; std::getline(lines, line);) {
        // The prefix may stand anywhere in the line, since other output can precede it; that part
        // is dropped as well.
        if (const size_t start = line.find(prefix); start != line.npos)
            text += line.substr(start + prefix.size()) + "\n";
    }
    return text;
}
