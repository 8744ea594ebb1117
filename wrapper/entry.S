/*
 * The road from a boot loader: settles the mode, places the kernel and moves the image out of its
 * way. What has run is given up: the copy starts at boot_restart, and the kernel may cover all of
 * this section.
 */
#include "wrapper/state.inc"

#define DEFAULT_RAM_START_MASK 0xf8000000
#define EARLY_CACHE_HEADROOM   0x103ff8
#define COPY_BLOCK_SIZE        32

        .section   .boot.placement, "ax", %progbits

/*
 * In: r1 = machine number, r2 = boot data; any mode, MMU off.  Does not return.
 */
routine boot_entry
        // FIQ mode has r8 and up to itself: until the mode has changed only r0-r7 can keep a value.
        mrs        r5, cpsr
        bl         hyp_mode_prepare
        mov        machine_id, r1
        mov        r6, r2
        tst        r5, #PSR_MODE_PRIVILEGED
        moveq      r0, #ANGEL_ENTER_SVC
        svceq      #ANGEL_SVC
        bl         enter_supervisor_mode
        msr        spsr_cxsf, r5
        mov        boot_data_ptr, r6

        bl         set_up_stack
        bl         bind_stack_guard
        and        r0, pc, #DEFAULT_RAM_START_MASK
        mov        r1, boot_data_ptr
        bl         dt_usable_ram_start
        add        kernel_dest, r0, #KERNEL_LOAD_OFFSET

        // The caches wait when the page directory, right below the kernel, could land on the image.
        load_address r1, (zero_area_end + EARLY_CACHE_HEADROOM)
landmark early_cache_decision
        mov        r0, pc
        cmp        r0, kernel_dest
        cmplo      kernel_dest, r1
        orrlo      kernel_dest, kernel_dest, #caches_pending
        // They also wait when the cached window wraps: only the code that switches them on is then
        // mapped executable, and that has to be the copy.
        cmn        kernel_dest, #CACHED_WINDOW_SIZE
        orrcs      kernel_dest, kernel_dest, #caches_pending
        tst        kernel_dest, #caches_pending
        bleq       caches_enable

landmark boot_restart
        bl         set_up_stack
        bl         read_kernel_size
        add        r0, kernel_dest, r0
        add        r1, sp, #UNPACK_HEAP_SIZE + PAGE_DIRECTORY_SIZE
        cmp        kernel_dest, r1
        bhs        image_fixup_and_unpack       // kernel and page directory lie above the heap
        load_address r1, image_fixup_and_unpack
        cmp        r0, r1
        bls        image_fixup_and_unpack       // the kernel ends below all that is still to run
end_routine boot_entry                          // falls through

/*
 * Copies the image to above the kernel's end and goes on at the copy's boot_restart. Addresses keep
 * their offset within 32 bytes, and so the HYP vectors their alignment.
 * In: r0 = the kernel's end.  Changes: r5.  Does not return.
 */
routine self_relocate
        add        r10, r0, #RELOCATION_GAP
        bic        r10, r10, #RELOCATION_ALIGN - 1
        adr        r6, boot_restart
        bic        r6, r6, #COPY_BLOCK_SIZE - 1
        sub        r10, r10, r6                 // how far the image moves

        // Now, because the copy may cover the present handler. No HVC is taken until it is made.
        load_address r0, hyp_minimal_vectors
        add        r0, r0, r10
        entered_in_hyp r1
        bleq       hyp_call_set_vector_base

        // From the top down, because the copy may overlap its source.
        load_address r9, (data_end + COPY_BLOCK_SIZE - 1)
        bic        r9, r9, #COPY_BLOCK_SIZE - 1
        add        r10, r10, r9
1:      ldmdb      r9!, {r0-r3, r5, r11, r12, lr}
        stmdb      r10!, {r0-r3, r5, r11, r12, lr}
        cmp        r9, r6
        bhi        1b

        sub        r5, r10, r6
        mov        r0, r10
        add        r1, sp, r5
        bl         caches_clean_range
        adr        r0, boot_restart
        add        pc, r0, r5
end_routine self_relocate

        .text

/*
 * Returns in supervisor mode with IRQ and FIQ masked; out of HYP mode, asynchronous aborts too.
 * In: any privileged mode.  Changes: r0, r1.  Needs no stack.
 */
routine enter_supervisor_mode
        test_hyp_mode cpsr, r1
        mrs        r0, cpsr
        bic        r0, r0, #PSR_MODE_MASK
        orr        r0, r0, #PSR_MODE_SVC | PSR_I | PSR_F
        mov        r1, lr                       // the new mode has its own lr
        beq        1f
        msr        cpsr_c, r0
        mov        pc, r1
1:      orr        r0, r0, #PSR_A
        msr        spsr_cxsf, r0
        msr        elr_hyp, r1
        eret
end_routine enter_supervisor_mode
