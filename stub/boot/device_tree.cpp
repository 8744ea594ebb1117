/*
 * Makes the kernel's tree in two phases. build_kernel_tree copies a source tree or starts an empty
 * one, drops the memory reservations, fills the chosen node and packs the result. The memory map
 * properties hold only placeholders at that point, because the final map is read much later, while
 * boot services are being left. describe_memory_map then overwrites those placeholders in place,
 * so it works only on a tree that has been through the first phase.
 */
#include "stub/boot/device_tree.h"

#include <libfdt.h>
#include <string.h>

#include "lib/address.h"
#include "lib/bytes.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

constexpr int ROOT_NODE = 0;

/// fdt_setprop, or fdt_setprop_inplace.
using property_writer = int(void* tree, int node, const char* name, const void* value, int length);

// The writer sets what an edit may do: fdt_setprop creates or resizes a property, while
// fdt_setprop_inplace fails unless the property exists with the same length.
struct node_editor {
    void* tree;
    int node;
    property_writer* write;
};

bool set_cell(const node_editor& editor, const char* name, uint32_t value) {
    // Cells are big-endian in the tree, so the value 2 must end up as the bytes 00 00 00 02.
    const fdt32_t cell = __builtin_bswap32(value);
    return editor.write(editor.tree, editor.node, name, &cell, sizeof(cell)) == 0;
}

bool set_two_cells(const node_editor& editor, const char* name, uint64_t value) {
    const fdt64_t cells = __builtin_bswap64(value);
    return editor.write(editor.tree, editor.node, name, &cells, sizeof(cells)) == 0;
}

bool set_memory_map(const node_editor& chosen, uint64_t start, uint32_t size,
                    uint32_t descriptor_size, uint32_t descriptor_version) {
    return set_two_cells(chosen, "tuvol,uefi-mmap-start", start) &&
           set_cell(chosen, "tuvol,uefi-mmap-size", size) &&
           set_cell(chosen, "tuvol,uefi-mmap-desc-size", descriptor_size) &&
           set_cell(chosen, "tuvol,uefi-mmap-desc-ver", descriptor_version);
}

/// libfdt 1.6 copies a negative size when the reservations have no end, and loops for ever over a
/// property whose length leads back to itself.
bool is_safe_to_edit(const void* tree) {
    for (int offset = 0, next; fdt_next_tag(tree, offset, &next) != FDT_END; offset = next) {
        if (next <= offset)
            return false;
    }
    return fdt_num_mem_rsv(tree) >= 0;
}

bool start_from_source(void* tree, const void* source, uint32_t source_size) {
    if (fdt_check_header(source) != 0) {
        print_console_message(AS_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    // A `source_size` of 0 means that no length is known and skips this check. A file longer than
    // its header claims passes.
    if (source_size != 0 && source_size < tree_total_size(source)) {
        print_console_message(AS_ERROR "ERROR: Truncated device tree! foo!\n");
        return false;
    }
    // The check has to come before libfdt copies anything. fdt_open_into then raises the copy's
    // total size to the whole buffer, which is the room that fdt_setprop grows into.
    return is_safe_to_edit(source) && fdt_open_into(source, tree, KERNEL_TREE_BUFFER_SIZE) == 0;
}

bool start_empty(void* tree) {
    if (fdt_create_empty_tree(tree, KERNEL_TREE_BUFFER_SIZE) != 0)
        return false;
    const node_editor root = {tree, fdt_path_offset(tree, "/"), fdt_setprop};
    set_cell(root, "#address-cells", 2);
    set_cell(root, "#size-cells", 2);
    return true;
}

bool fill_chosen(void* tree, const char* command_line) {
    int node = fdt_subnode_offset(tree, ROOT_NODE, "chosen");
    if (node < 0)
        node = fdt_add_subnode(tree, ROOT_NODE, "chosen");
    if (node < 0)
        return false;
    // With a null or empty command line, any `bootargs` of the source tree stay as they are.
    if (command_line != nullptr && command_line[0] != '\0' &&
        fdt_setprop_string(tree, node, "bootargs", command_line) != 0)
        return false;
    // The all-ones values only hold the place. What counts is their width, 8 bytes for the start
    // and 4 for each of the others, which the later in-place write must match.
    const node_editor chosen = {tree, node, fdt_setprop};
    return set_two_cells(chosen, "tuvol,uefi-system-table", address_of(firmware_system_table)) &&
           set_memory_map(chosen, UINT64_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX);
}

} // namespace

// `out_size` is written only when a tree is returned.
const void* find_firmware_device_tree(uint32_t& out_size) {
    const void* tree = find_configuration_table(EFI_DTB_TABLE_GUID);
    if (tree == nullptr)
        return nullptr;
    if (fdt_check_header(tree) != 0) {
        print_console_message(
            AS_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    out_size = tree_total_size(tree);
    return tree;
}

uint32_t tree_total_size(const void* tree) {
    return read_be32(static_cast<const uint8_t*>(tree) + offsetof(fdt_header, totalsize));
}

// Reservations are deleted from the last to the first, so that no deletion shifts an index still
// to be visited. On failure the buffer may be half edited and is of no use.
bool build_kernel_tree(void* tree, const void* source, uint32_t source_size,
                       const char* command_line) {
    if (!(source != nullptr ? start_from_source(tree, source, source_size) : start_empty(tree)))
        return false;
    // The UEFI memory map alone says what is reserved.
    for (int entry = fdt_num_mem_rsv(tree) - 1; entry >= 0; entry--)
        fdt_del_mem_rsv(tree, entry);
    if (!fill_chosen(tree, command_line))
        return false;
    // Shrinks the total size to what is in use, so properties can no longer grow after this.
    fdt_pack(tree);
    return true;
}

bool describe_memory_map(void* tree, const firmware_memory_map& map) {
    // May run more than once on the same tree, as each run overwrites the same four values.
    const node_editor chosen = {tree, fdt_path_offset(tree, "/chosen"), fdt_setprop_inplace};
    return chosen.node >= 0 &&
           set_memory_map(chosen, address_of(map.descriptors), map.memory_map_size,
                          map.descriptor_size, map.descriptor_version);
}
