#pragma once

#include "include/efi/system_table.h"

/// Reads a key, which may have been pressed earlier. EFI_TIMEOUT if none comes in time, and
/// EFI_UNSUPPORTED if the console has no input.
[[nodiscard]] EFI_STATUS await_keystroke_with_timeout(uint32_t microseconds, EFI_INPUT_KEY& key);
