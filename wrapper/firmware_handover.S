/* The road from the firmware stub, which has placed the kernel and left boot services. */
#include "wrapper/state.inc"

        .section   .boot.firmware_handover, "ax", %progbits

/*
 * An MMU that the firmware left on serves the unpacking; otherwise the wrapper uses its own.
 * In: r0 = the kernel's destination, r1 = its device tree, r2 = the tree's size.  Does not return.
 */
routine firmware_stub_handover
        mov        kernel_dest, r0
        mov        boot_data_ptr, r1
        mov        r5, r2

        // The cache methods allow their CP15 barriers in SCTLR, which does not govern HYP mode.
        test_hyp_mode cpsr, r0
        bne        0f
        read_cp15  r0, HSCTLR
        orr        r0, r0, #SCTLR_CP15BEN
        write_cp15 r0, HSCTLR
        isb                                     // before the first of them is decoded

0:      load_address r0, exit_code_start
        load_address r1, exit_code_end
        bl         caches_clean_range

        mrs        r0, cpsr
        msr        spsr_cxsf, r0
        entered_in_hyp r0
        beq        1f
        read_cp15  r0, SCTLR
        tst        r0, #SCTLR_M
        orreq      kernel_dest, kernel_dest, #caches_pending
        b          3f

1:      read_cp15  r0, HSCTLR
        tst        r0, #SCTLR_M
        beq        2f
        // The firmware's tables are for HYP mode alone, so we stay there.
        bic        r0, r0, #SCTLR_TE
        write_cp15 r0, HSCTLR
        load_address r0, kernel_entry_hyp_vectors
        write_cp15 r0, HVBAR
        isb                                     // the next exception finds them, in ARM state
        b          3f

2:      mov        r6, kernel_dest
        bl         hyp_mode_prepare
        orr        kernel_dest, r6, #caches_pending
        bl         enter_supervisor_mode
        mov        r0, #PSR_MODE_HYP
        msr        spsr_cxsf, r0

3:      mov        r0, boot_data_ptr
        add        r1, boot_data_ptr, r5
        bl         caches_clean_range
        bl         set_up_stack
        mov        machine_id, #MACHINE_ID_NONE
        b          image_fixup_and_unpack
end_routine firmware_stub_handover
