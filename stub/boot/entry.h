#pragma once

#include "include/efi/system_table.h"

/// The PE/COFF entry point. Returns only if the boot fails.
extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
