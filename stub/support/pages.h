// Whole pages of EfiLoaderData below 4 GiB. Sizes are in bytes; an address is stored only on
// success.
#pragma once

#include "include/efi/base.h"

/// Does not wrap, whatever the size.
constexpr uint32_t pages_covering(uint32_t size) {
    return size / EFI_PAGE_SIZE + (size % EFI_PAGE_SIZE != 0);
}

/// Anywhere with its last byte at or below `max_address`.
[[nodiscard]] EFI_STATUS alloc_pages_below(uint32_t size, uint32_t& out_address,
                                           uint32_t max_address);

/// As low as it fits in the first free region that can hold it. `alignment` is a power of two.
[[nodiscard]] EFI_STATUS allocate_lowest_pages_above(uint32_t size, uint32_t alignment,
                                                     uint32_t& out_address, uint32_t min_address);

/// A size of 0 gives back nothing.
void release_pages(uint32_t size, uint32_t address);

/// Copies an image into new pages, at `preferred_address` or else as low as they fit, and stores
/// its new address. The old pages stay allocated.
[[nodiscard]] EFI_STATUS move_image_to_allocation(uint32_t* image_address, uint32_t image_size,
                                                  uint32_t alloc_size, uint32_t preferred_address,
                                                  uint32_t alignment, uint32_t min_address);
