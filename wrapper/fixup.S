/* Where both roads meet: makes the compiled code usable and has it unpack the kernel. */
#include "wrapper/state.inc"

        .section   .boot.fixup, "ax", %progbits

/*
 * In: the boot's state, sp = the stack top; supervisor or HYP mode.  Does not return.
 */
routine image_fixup_and_unpack
        load_address r0, fixup_bounds_table
        ldmia      r0, {r1-r3, r9, r10}         // the table, the zero area, the global offset table
        subs       r0, r0, r1                   // the load offset
        add        r2, r2, r0
        add        r3, r3, r0
        add        r9, r9, r0
        add        r10, r10, r0
        beq        2f
1:      ldr        r1, [r9]
        add        r1, r1, r0
        str        r1, [r9], #4
        cmp        r9, r10
        blo        1b

        // The last turn may reach into the bottom of the stack, which is not in use.
2:      mov        r0, #0
        mov        r1, #0
        mov        r9, #0
        mov        r10, #0
3:      stmia      r2!, {r0, r1, r9, r10}
        cmp        r2, r3
        blo        3b

        tst        kernel_dest, #caches_pending
        bic        kernel_dest, kernel_dest, #caches_pending
        blne       caches_enable

        mov        r0, kernel_dest
        mov        r1, sp
        add        r2, sp, #UNPACK_HEAP_SIZE
        bl         unpack_kernel_image

        bl         read_kernel_size
        add        r1, kernel_dest, r0
        mov        r0, kernel_dest
        bl         caches_clean_range
        b          leave_wrapper
end_routine image_fixup_and_unpack

/*
 * Out: sp = the running stack top.  Changes: r0.
 */
routine set_up_stack
        load_address r0, stack_top
        mov        sp, r0                       // in one step: firmware may have left interrupts on
        return
end_routine set_up_stack

/*
 * The size stands right behind the stream, at any alignment and under no checksum. One too large for
 * any kernel would place the image outside RAM; it counts as 0, which the decoder then refuses.
 * Out: r0 = kernel_unpacked_size.  Changes: r1, r2.  Needs no stack.
 */
routine read_kernel_size
        load_address r1, kernel_unpacked_size
        mov        r0, #0
        .irp       byte, 0, 1, 2, 3
        ldrb       r2, [r1, #\byte]
        add        r0, r0, r2, lsl #8 * \byte
        .endr
        cmp        r0, #KERNEL_RESERVE_SIZE
        movhs      r0, #0
        return
end_routine read_kernel_size
