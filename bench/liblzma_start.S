/*
 * Unpacks a stream with liblzma and enters the result, as the image would.
 * In: r0 = the stream, r1 = its size, r2 = where the kernel goes.
 */
#include "lib/arm/macros.inc"

        .section   .start, "ax", %progbits

routine liblzma_start
        ldr        sp, =stack_top
        mov        r4, r2
        bl         unpack_with_liblzma
        mov        r0, #0
        mov        pc, r4
end_routine liblzma_start
