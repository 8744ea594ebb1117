/* The way out into the kernel. All of it can run with the caches off. */
#include "wrapper/state.inc"

        .section   .boot.exit, "ax", %progbits

        .balign    32
routine kernel_entry_hyp_vectors
        b          .                            // not used
        b          .                            // undefined instruction
        b          hyp_exit_mmu_off             // HVC in HYP mode
        b          .                            // prefetch abort
        b          .                            // data abort
        b          branch_to_kernel             // HVC in supervisor mode
        b          .                            // IRQ
        b          .                            // FIQ
end_routine kernel_entry_hyp_vectors

/*
 * Switches the caches off and enters the kernel in the mode that the image was offered.
 * In: the boot's state; the kernel cleaned to memory.  Does not return.
 */
routine leave_wrapper
        bl         caches_disable
        entered_in_hyp r0
        bne        branch_to_kernel
        // If firmware left its HYP MMU on we are still in HYP mode, and the first HVC is the exit.
        load_address r0, kernel_entry_hyp_vectors
        bl         hyp_call_set_vector_base
        hvc        #0
        b          .
end_routine leave_wrapper

/*
 * Switches the firmware's HYP MMU and data cache off. The instruction cache stays as it is.
 * In: the boot's state; HYP mode.  Does not return.
 */
routine hyp_exit_mmu_off
        read_cp15  r0, HSCTLR
        bic        r0, r0, #SCTLR_M | SCTLR_C
        write_cp15 r0, HSCTLR
        isb                                     // the kernel's first fetch is untranslated
end_routine hyp_exit_mmu_off                    // falls through

/*
 * In: the boot's state.  Does not return.
 */
routine branch_to_kernel
        mov        r0, #0
        mov        r1, machine_id
        mov        r2, boot_data_ptr
        mov        pc, kernel_dest
end_routine branch_to_kernel
