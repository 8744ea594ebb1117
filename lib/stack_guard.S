/* What libfdt's stack protector needs. */
#include "lib/arm/macros.inc"

        .section   .rodata
        .balign    4
        .global    __stack_chk_guard
__stack_chk_guard:
        .ascii     "\0\r\n\xff"                 // no entropy this early: the bytes that end strings

        .text

/*
 * libfdt finds the guard through the global offset table, and both roads call it before that table
 * is adjusted. This puts the guard's running address into its one word. The adjustment spoils the
 * word again, so libfdt must not be called after it.
 * In: nothing.  Changes: r0, r1.  Needs no stack.
 */
routine bind_stack_guard
        load_address r0, __stack_chk_guard
        ldr        r1, 2f
1:      str        r0, [pc, r1]
        bx         lr
2:      .word      __stack_chk_guard(GOT_PREL) + (2b - (1b + 8))
end_routine bind_stack_guard

/* Does not return. */
routine __stack_chk_fail
        mov        r0, #0
        b          buffer_overflow_trap
end_routine __stack_chk_fail
