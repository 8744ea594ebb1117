#pragma once

#include "include/efi/media.h"

/// What the entry point has settled, and every later stage of the boot works from.
struct boot_request {
    EFI_HANDLE image_handle;
    const EFI_LOADED_IMAGE_PROTOCOL& image;
    uint32_t image_addr; ///< where the kernel will be unpacked
    const char* command_line;
};
