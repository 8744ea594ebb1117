#pragma once

#include "stub/boot/request.h"

/// Gathers the kernel's boot inputs and enters it. Returns only on failure.
[[nodiscard]] EFI_STATUS run_boot_sequence(const boot_request& request);
