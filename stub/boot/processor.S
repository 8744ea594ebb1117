/* The register readers of processor.h.  Out: r0.  They change nothing else. */
#include "lib/arm/macros.inc"

.macro cp15_reader name, register:vararg
routine \name
        read_cp15  r0, \register
        bx         lr
end_routine \name
.endm

        .text

routine read_cpsr
        mrs        r0, cpsr
        bx         lr
end_routine read_cpsr

        cp15_reader read_sctlr, SCTLR
        cp15_reader read_hsctlr, HSCTLR
        cp15_reader read_id_mmfr0, ID_MMFR0
