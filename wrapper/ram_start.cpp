#include "wrapper/ram_start.h"

#include <algorithm>
#include <libfdt.h>
#include <string.h>

#include "lib/address.h"
#include "lib/bytes.h"

namespace {

constexpr uint32_t USABLE_RAM_START_ALIGN = 0x200000;
constexpr int CELL_SIZE = 4;

/// A tree, and how it writes an address and a size.
struct memory_description {
    const void* tree;
    uint32_t address_cells;
    uint32_t size_cells;
};

/// Empty if it cannot be used. It starts below 4 GiB, and may end above.
struct memory_range {
    uint32_t start;
    uint64_t end;
};

/// What has not been read yet of a property. The length is negative if there is no such property.
struct property {
    const uint8_t* value;
    int length;
};

property find_property(const void* tree, int node, const char* name) {
    int length = 0;
    const void* value = node >= 0 ? fdt_getprop(tree, node, name, &length) : nullptr;
    return {static_cast<const uint8_t*>(value), value != nullptr ? length : -1};
}

uint32_t dt_root_cell_count(const void* tree, const char* name) {
    const property count = find_property(tree, fdt_path_offset(tree, "/"), name);
    return count.length >= CELL_SIZE ? read_be32(count.value) : 1;
}

bool is_supported_cell_count(uint32_t count) {
    return count == 1 || count == 2;
}

uint64_t dt_cells_to_u64(const uint8_t* cells, uint32_t count) {
    uint64_t value = 0;
    for (; count != 0; count--, cells += CELL_SIZE)
        value = value << 32 | read_be32(cells);
    return value;
}

/// Takes the next address and size off `entries`. False if no whole entry is left.
bool take_range(const memory_description& memory, property& entries, memory_range& range) {
    const int address_length = CELL_SIZE * static_cast<int>(memory.address_cells);
    const int entry_length = address_length + CELL_SIZE * static_cast<int>(memory.size_cells);
    if (entries.length < entry_length)
        return false;
    const uint64_t start = dt_cells_to_u64(entries.value, memory.address_cells);
    const uint64_t size = dt_cells_to_u64(entries.value + address_length, memory.size_cells);
    const uint64_t end = start + std::min(size, ADDRESS_SPACE_SIZE);
    range = {static_cast<uint32_t>(start), start < ADDRESS_SPACE_SIZE ? end : 0};
    entries = {entries.value + entry_length, entries.length - entry_length};
    return true;
}

property find_banks(const void* tree, int node) {
    const property type = find_property(tree, node, "device_type");
    if (type.length < 0 || strcmp(reinterpret_cast<const char*>(type.value), "memory") != 0)
        return {nullptr, -1};
    const property usable = find_property(tree, node, "tuvol,usable-memory");
    return usable.length >= 0 ? usable : find_property(tree, node, "reg");
}

uint32_t choose_start(const memory_description& memory, uint32_t default_start) {
    const void* tree = memory.tree;
    property chosen =
        find_property(tree, fdt_path_offset(tree, "/chosen"), "tuvol,usable-memory-range");
    memory_range limit = {0, UINT64_MAX};
    const bool limited = take_range(memory, chosen, limit);
    if (limit.end <= limit.start)
        return default_start;

    uint32_t lowest = HIGHEST_ADDRESS;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0;
         node = fdt_next_node(tree, node, nullptr)) {
        property banks = find_banks(tree, node);
        for (memory_range bank; take_range(memory, banks, bank);) {
            if (!limited && bank.start <= default_start && default_start < bank.end)
                return default_start;
            const uint32_t start = std::max(bank.start, limit.start);
            if (start < std::min(bank.end, limit.end))
                lowest = std::min(lowest, start);
        }
    }
    // No bank at all, or none with a boundary left above its start.
    if (lowest > align_down(HIGHEST_ADDRESS, USABLE_RAM_START_ALIGN))
        return default_start;
    return align_up(lowest, USABLE_RAM_START_ALIGN);
}

} // namespace

uint32_t dt_usable_ram_start(uint32_t default_start, const void* boot_data) {
    // libfdt walks the nodes with word loads, before any check of the tree's alignment.
    if (boot_data == nullptr || !is_word_aligned(boot_data) ||
        read_be32(static_cast<const uint8_t*>(boot_data)) != FDT_MAGIC)
        return default_start;
    const memory_description memory = {boot_data, dt_root_cell_count(boot_data, "#address-cells"),
                                       dt_root_cell_count(boot_data, "#size-cells")};
    if (!is_supported_cell_count(memory.address_cells) ||
        !is_supported_cell_count(memory.size_cells))
        return default_start;
    return choose_start(memory, default_start);
}
