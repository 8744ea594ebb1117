#pragma once

#include "include/efi/media.h"
#include "include/kernel_tables.h"

/// Loads the disk that a boot loader offers, or else the "initrd=" files of `image`, and installs
/// its location. Having nothing to load is a success. Either pointer may be null.
EFI_STATUS load_initial_ramdisk(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                                uint32_t hard_limit, initrd_location** out_location);

/// Takes back a location that load_initial_ramdisk installed, and the disk. Takes null as well.
void remove_initial_ramdisk(initrd_location* location);
