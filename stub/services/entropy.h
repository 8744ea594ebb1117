#pragma once

#include "include/efi/base.h"

/// Gives the kernel a seed made of the firmware's random bytes, the variable "RandomSeed" and the
/// seed of a boot loader before us. That earlier seed stays as it is unless ours is installed.
EFI_STATUS install_boot_entropy_table();

/// Uses the firmware's default algorithm.
[[nodiscard]] EFI_STATUS read_firmware_random_bytes(uint32_t size, uint8_t* buffer);
