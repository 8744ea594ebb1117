#pragma once

#include "include/efi/base.h"

enum measurement { MEASUREMENT_INITRD, MEASUREMENT_LOAD_OPTIONS };

/// Has the firmware hash a buffer into the TPM and log it. Warns of a failure; without a TPM it
/// returns EFI_UNSUPPORTED and says nothing.
EFI_STATUS tpm_measure_buffer(uint32_t address, uint32_t size, measurement row);
