// Reading what the stub leaves as the kernel would: by the published offsets, not by our headers.
#pragma once

#include "include/efi/base.h"
#include "tests/support/qemu.h"

/// Empty if there is no such property.
std::string tree_text(const bytes& tree, const std::string& node, const std::string& property);

/// A property of "/chosen" that must hold a big-endian number of `size` bytes.
uint64_t chosen_number(const bytes& tree, const std::string& property, size_t size);

/// The descriptors of a memory-map record; throws unless the tree describes that same map.
std::vector<EFI_MEMORY_DESCRIPTOR> checked_memory_map(const bytes& tree, uint32_t record_address,
                                                      const bytes& record);

/// What the kernel finds on a machine that real firmware has booted.
struct kernel_view {
    const qemu_machine& machine;
    kernel_entry entry;
    bytes tree;
    std::vector<EFI_MEMORY_DESCRIPTOR> memory_map;
    std::map<bytes, uint32_t> tables;

    /// Throws unless the hand-over is in order.
    kernel_view(const qemu_machine& booted, const bytes& kernel, uint32_t mode = SVC_MODE);

    bool has_table(const std::string& guid) const { return tables.contains(guid_bytes(guid)); }
    uint32_t table_address(const std::string& guid) const;
    bytes table(const std::string& guid, uint32_t size) const;

    /// The type of the one region that holds all of a range.
    uint32_t memory_type(uint32_t address, uint32_t size) const;

    /// The stub's lines, without their prefix.
    std::string messages() const;
};
