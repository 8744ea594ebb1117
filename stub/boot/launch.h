#pragma once

#include "stub/boot/request.h"

/// Builds the kernel's device tree, leaves boot services and hands over to the boot wrapper.
/// Returns only on failure.
[[nodiscard]] EFI_STATUS prepare_tree_and_enter_kernel(const boot_request& request);
