#pragma once

/// Gives the kernel a copy of the TPM event log as it is now, if the firmware has one.
void install_tcg_log_copy();
