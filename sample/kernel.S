/*
 * A kernel that only says how it was entered, and stops the emulator. It speaks through
 * semihosting, so it runs on any board and at any address, and it writes no memory.
 */
#include "sample/semihosting.inc"

/* Changes: r0, r1. */
.macro say text, cond
        adr\cond   r1, .Ltext\@
        semihost   SYS_WRITE0, \cond
        .subsection 1
.Ltext\@:
        .asciz     "\text"
        .balign    4
        .previous
.endm

/* Changes: r0-r3, lr. */
.macro show name, reg
        say        " \name=0x"
        mov        r2, \reg
        bl         say_hex
.endm

        .text

routine kernel_entry
        mov        r4, r0
        mov        r5, r1
        mov        r6, r2
        adr        r7, kernel_entry
        mrs        r8, cpsr
        read_ticks r11, r0

        mov        r10, #0
        test_hyp_mode cpsr, r0
        read_cp15  r9, SCTLR, ne
        read_cp15  r9, HSCTLR, eq
        read_cp15  r10, HVBAR, eq
        say        "Sample kernel entered in "
        say        "HYP mode", eq
        and        r0, r8, #PSR_MODE_MASK
        teq        r0, #PSR_MODE_SVC
        say        "supervisor mode", eq
        tst        r9, #SCTLR_M
        say        ", MMU off", eq
        say        ", MMU ON", ne
        tst        r9, #SCTLR_C
        say        ", data cache off\n ", eq
        say        ", data cache ON\n ", ne
        show       r0, r4
        show       r1, r5
        show       r2, r6
        show       pc, r7
        say        "\n "
        show       cpsr, r8
        show       sctlr, r9
        show       hvbar, r10
        show       ticks, r11
        say        "\n"

        ldr        r1, =ADP_STOPPED_APPLICATION_EXIT
        semihost   SYS_EXIT
end_routine kernel_entry

/*
 * In: r2 = the number.  Changes: r0-r3.
 */
routine say_hex
        mov        r3, #8
1:      adr        r1, 2f
        add        r1, r1, r2, lsr #28
        semihost   SYS_WRITEC
        mov        r2, r2, lsl #4
        subs       r3, r3, #1
        bne        1b
        return
2:      .ascii     "0123456789abcdef"
end_routine say_hex
