#pragma once

#include <cstdint>

/// Where the kernel's RAM starts: `default_start`, unless the boot data is a device tree that
/// says otherwise. Runs with the MMU off and before the image is fixed up, so it uses no globals.
extern "C" uint32_t dt_usable_ram_start(uint32_t default_start, const void* boot_data);
