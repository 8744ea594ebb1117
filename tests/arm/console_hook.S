/* The tests' board: the wrapper's text goes to the emulator's console. */
#include "sample/semihosting.inc"

        .text

routine boot_output_char
        push       {r0, lr}
        mov        r1, sp
        semihost   SYS_WRITEC
        pop        {r0, pc}
end_routine boot_output_char
