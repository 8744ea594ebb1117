// The device tree that the kernel receives.
#pragma once

#include "include/kernel_tables.h"

inline constexpr uint32_t KERNEL_TREE_BUFFER_SIZE = 0x200000;

/// The firmware's own tree, or null if it has no valid one.
const void* find_firmware_device_tree(uint32_t& out_size);

/// The size that a tree's header claims.
uint32_t tree_total_size(const void* tree);

/// Fills a buffer of KERNEL_TREE_BUFFER_SIZE with a packed copy of `source`, or with an empty tree
/// if that is null, and adds the command line, the system table and room for the memory map.
[[nodiscard]] bool build_kernel_tree(void* tree, const void* source, uint32_t source_size,
                                     const char* command_line);

/// Points a tree that build_kernel_tree made at the map. Changes nothing's size.
[[nodiscard]] bool describe_memory_map(void* tree, const firmware_memory_map& map);
