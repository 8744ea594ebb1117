/* The run-time ABI's 32-bit division helpers: ARMv7-A need not have a divide instruction. */
#include "lib/arm/macros.inc"

        .text

/*
 * In: r0 = dividend, r1 = divisor.  Out: r0 = quotient, r1 = remainder.  Changes: r2, r3.
 */
routine __aeabi_uidiv
routine __aeabi_uidivmod
        cmp        r1, #0
        beq        __aeabi_idiv0
        clz        r2, r1
        clz        r3, r0
        subs       r2, r2, r3                   // the highest bit that the quotient can have
        mov        r3, #0
        bmi        2f
1:      cmp        r0, r1, lsl r2
        subhs      r0, r0, r1, lsl r2
        adc        r3, r3, r3
        subs       r2, r2, #1
        bpl        1b
2:      mov        r1, r0
        mov        r0, r3
        bx         lr
end_routine __aeabi_uidivmod
end_routine __aeabi_uidiv

/*
 * The quotient is rounded towards zero, and the remainder has the dividend's sign.
 * In: r0 = dividend, r1 = divisor.  Out: r0 = quotient, r1 = remainder.  Changes: r2, r3, r12.
 */
routine __aeabi_idiv
routine __aeabi_idivmod
        push       {r4, lr}
        eor        r12, r0, r1
        movs       r4, r0
        rsbmi      r0, r0, #0
        cmp        r1, #0
        rsbmi      r1, r1, #0
        bl         __aeabi_uidivmod
        cmp        r12, #0
        rsbmi      r0, r0, #0
        cmp        r4, #0
        rsbmi      r1, r1, #0
        pop        {r4, pc}
end_routine __aeabi_idivmod
end_routine __aeabi_idiv

/* The helpers' common exit for a zero divisor. Does not return. */
routine __aeabi_idiv0
        b          division_by_zero_trap
end_routine __aeabi_idiv0
