#pragma once

#include "include/efi/base.h"

inline constexpr EFI_GUID MOK_VARIABLE_VENDOR_GUID =
    make_guid(0x605dab50, 0xe046, 0x4300, 0xabb6, 0x3dd810dd8b23);

enum secure_boot_state {
    SECURE_BOOT_STATE_UNKNOWN = 1,
    SECURE_BOOT_STATE_DISABLED = 2,
    SECURE_BOOT_STATE_ENABLED = 3,
};

secure_boot_state query_secure_boot_state();
