/*
 * A boot loader that does as it is told. The test fills in the orders and starts it in supervisor
 * or HYP mode. It unmasks interrupts, so that the image has something to mask.
 */
#include "sample/semihosting.inc"

        .text

routine loader_vectors
        b          start
        b          .
        b          serve_angel_call
        b          .
        b          .
        b          .
        b          .
        b          .
end_routine loader_vectors

/* loader_orders in tests/support/qemu.h. */
mode:        .word 0
registers:   .word 0, 0, 0, 0                   // r0, r1, r2, pc
start_ticks: .word 0
angel_calls: .word 0

routine start
        adr        r0, loader_vectors
        write_cp15 r0, VBAR
        read_ticks r0, r1
        str        r0, start_ticks
        ldr        r0, mode
        msr        cpsr_c, r0
        adr        r0, registers
        ldmia      r0, {r0-r2, pc}
end_routine start

/* Counts a well-formed request for supervisor mode and grants it. */
routine serve_angel_call
        teq        r0, #ANGEL_ENTER_SVC
        ldreq      r0, [lr, #-4]
        biceq      r0, r0, #0xff000000
        ldreq      r1, =ANGEL_SVC
        teqeq      r0, r1
        bne        .
        ldr        r0, angel_calls
        add        r0, r0, #1
        str        r0, angel_calls
        return
end_routine serve_angel_call
