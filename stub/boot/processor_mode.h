#pragma once

#include "include/kernel_tables.h"

extern processor_mode_record* active_processor_mode_record;

/// Installs the record, and refuses a processor that the kernel cannot run on. A failure leaves
/// nothing behind.
[[nodiscard]] EFI_STATUS record_entry_processor_mode();

/// Completes the record. Calls no firmware service.
void record_exit_processor_mode();
