#pragma once

#include "include/efi/base.h"

struct kernel_area {
    uint32_t image_addr; ///< where the kernel will be unpacked
    uint32_t image_size; ///< 0: the kernel has no pages beside the reserve
    uint32_t reserve_addr;
    uint32_t reserve_size;
};

/// Reserves room for the kernel and the page directory below it, in the first free region with
/// enough.
[[nodiscard]] EFI_STATUS reserve_decompressed_kernel_area(kernel_area& area);
