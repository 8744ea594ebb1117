/*
 * Records the processor's mode and control register twice, on entry and after boot services are
 * gone, in a table that the kernel can find. The record is allocated and installed at entry, since
 * neither is possible later; the second half only writes through the saved pointer.
 */
#include "stub/boot/processor_mode.h"

#include "lib/arm/registers.h"
#include "stub/boot/processor.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

processor_mode_record* active_processor_mode_record;

namespace {

bool is_hyp_mode(uint32_t cpsr) {
    return (cpsr & PSR_MODE_MASK) == PSR_MODE_HYP;
}

uint32_t read_control_register(uint32_t cpsr) {
    // HSCTLR can be read only in HYP mode, where it is the register that controls the MMU.
    return is_hyp_mode(cpsr) ? read_hsctlr() : read_sctlr();
}

bool has_long_descriptors() {
    const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA;
    // The long descriptor format starts at 5. Values of 8 and above are refused like those below
    // 5.
    return vmsa >= 5 && vmsa <= 7;
}

} // namespace

EFI_STATUS record_entry_processor_mode() {
    const uint32_t cpsr = read_cpsr();
    const uint32_t control = read_control_register(cpsr);
    print_console_message(AS_INFO "Entering in %s mode with MMU %sabled\n",
                          is_hyp_mode(cpsr) ? "HYP" : "SVC", control & SCTLR_M ? "en" : "dis");

    processor_mode_record*& record = active_processor_mode_record;
    EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof(*record), record);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: allocate_pool() failed\n");
    record->cpsr_at_entry = cpsr;
    record->sctlr_at_entry = control;
    status = install_configuration_table(TUVOL_EFI_PROCESSOR_MODE_GUID, record);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: install_configuration_table() failed\n");

    if (has_long_descriptors())
        return EFI_SUCCESS;
    print_console_message(AS_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
    // run_boot_sequence stops on this failure, so record_exit_processor_mode does not run after
    // the removal.
    remove_configuration_table(TUVOL_EFI_PROCESSOR_MODE_GUID, record);
    return EFI_UNSUPPORTED;
}

void record_exit_processor_mode() {
    // Read afresh, because mode and MMU state may differ from those at entry.
    const uint32_t cpsr = read_cpsr();
    active_processor_mode_record->cpsr_after_exit = cpsr;
    active_processor_mode_record->sctlr_after_exit = read_control_register(cpsr);
}
