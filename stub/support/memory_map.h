#pragma once

#include "include/kernel_tables.h"

/// Asks how large the map is now. EFI_LOAD_ERROR if the firmware does not say.
[[nodiscard]] EFI_STATUS probe_memory_map(UINTN& size, UINTN& descriptor_size,
                                          uint32_t& descriptor_version);

/// Reads the map into a new pool record with room to grow: the caller's own, or with `install` the
/// kernel's. A failure leaves nothing behind.
[[nodiscard]] EFI_STATUS fetch_memory_map(firmware_memory_map*& out_map, bool install);

/// Reads the map into a record that exists. Allocates nothing, so the map key stays fresh.
[[nodiscard]] EFI_STATUS read_memory_map(firmware_memory_map& map);

/// `offset` is a multiple of the map's `descriptor_size`.
inline EFI_MEMORY_DESCRIPTOR& descriptor_at(firmware_memory_map& map, uint32_t offset) {
    auto* descriptors = reinterpret_cast<uint8_t*>(map.descriptors);
    return *reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(descriptors + offset);
}
