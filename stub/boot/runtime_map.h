// The virtual addresses at which the kernel will call the firmware's runtime services.
#pragma once

#include <span>

#include "include/kernel_tables.h"

/// Takes a pool buffer for the runtime descriptors, while memory can still be taken.
[[nodiscard]] EFI_STATUS alloc_runtime_map_buffer(std::span<uint8_t>& buffer,
                                                  UINTN& descriptor_size,
                                                  uint32_t& descriptor_version);

/// Gives each runtime region of the map its virtual address and copies its descriptor to `buffer`.
/// With `novamap_flag` each keeps its physical address and none is copied. False if they do not
/// fit.
[[nodiscard]] bool build_runtime_map(firmware_memory_map& map, std::span<uint8_t> buffer,
                                     int32_t& count);

/// Tells the kernel that the firmware did not take the virtual addresses.
void mark_runtime_regions_unmapped(firmware_memory_map& map);
