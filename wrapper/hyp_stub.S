/*
 * What stays in HYP mode while the wrapper works in supervisor mode, so that it can go back for the
 * jump into the kernel. A call is HVC #0 with the operation in r0 and its argument in r1.
 */
#include "lib/arm/macros.inc"

#define HYP_CALL_SET_VECTOR_BASE 0
#define HYP_CALL_RESTART_AT      1
#define HYP_CALL_BAD_OP          0x0badca11

        .text

        .balign    32
routine hyp_minimal_vectors
        b          .                            // not used
        b          .                            // undefined instruction
        b          .                            // HVC in HYP mode
        b          .                            // prefetch abort
        b          .                            // data abort
        b          hyp_call_handler             // HVC in supervisor mode
        b          .                            // IRQ
        b          .                            // FIQ
end_routine hyp_minimal_vectors

/*
 * In: r0 = operation, r1 = argument.  Out: r0 = result.  Changes nothing else; uses no memory.
 */
routine hyp_call_handler
        teq        r0, #HYP_CALL_RESTART_AT
        bxeq       r1
        teq        r0, #HYP_CALL_SET_VECTOR_BASE
        write_cp15 r1, HVBAR, eq
        movwne     r0, #:lower16:HYP_CALL_BAD_OP
        movtne     r0, #:upper16:HYP_CALL_BAD_OP
        eret
end_routine hyp_call_handler

/*
 * In: r0 = where to go on, in HYP mode.  Does not return.
 */
routine hyp_call_restart_at
        mov        r1, r0
        mov        r0, #HYP_CALL_RESTART_AT
        hvc        #0
        b          .
end_routine hyp_call_restart_at

/*
 * In HYP mode, installs the stub and takes the hypervisor out of supervisor mode's way; the caller
 * then leaves HYP mode. In any other mode, does nothing.
 * In: nothing.  Changes: r4, r7.  Needs no stack.
 */
routine hyp_mode_prepare
        test_hyp_mode cpsr, r4
        return     ne

        adr        r7, hyp_minimal_vectors
        write_cp15 r7, HVBAR

        // No traps, no second stage of translation, the HYP MMU and caches off.
        mov        r4, #0
        write_cp15 r4, HCR
        write_cp15 r4, HCPTR
        write_cp15 r4, HSTR
        write_cp15 r4, HSCTLR
        read_cp15  r7, HDCR
        and        r7, r7, #HDCR_HPMN
        write_cp15 r7, HDCR

        // Whoever started us in HYP mode had no reason to set up supervisor mode.
        read_cp15  r7, SCTLR
        orr        r7, r7, #SCTLR_CP15BEN
        bic        r7, r7, #SCTLR_ITD | SCTLR_SED
        bic        r7, r7, #SCTLR_WXN | SCTLR_UWXN
        write_cp15 r7, SCTLR
        read_cp15  r7, MIDR
        write_cp15 r7, VPIDR
        read_cp15  r7, MPIDR
        write_cp15 r7, VMPIDR

        read_cp15  r7, ID_PFR1
        tst        r7, #ID_PFR1_GIC
        return     eq
        read_cp15  r7, ICC_HSRE
        orr        r7, r7, #ICC_HSRE_SRE | ICC_HSRE_ENABLE
        write_cp15 r7, ICC_HSRE
        isb                                     // secure firmware can hold SRE at 0: see if it took
        read_cp15  r7, ICC_HSRE
        tst        r7, #ICC_HSRE_SRE
        write_cp15 r4, ICH_HCR, ne
        return
end_routine hyp_mode_prepare

        .section   .boot.exit, "ax", %progbits

/*
 * In: r0 = the new vector base.  Out: r0 = 0.  Changes: r1.  Needs no stack.
 */
routine hyp_call_set_vector_base
        mov        r1, r0
        mov        r0, #HYP_CALL_SET_VECTOR_BASE
        hvc        #0
        return
end_routine hyp_call_set_vector_base
