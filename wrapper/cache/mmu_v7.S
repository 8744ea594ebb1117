/*
 * Methods for processors of the CPUID scheme; dispatch.S gives their contract. Some ARM11 cores are
 * among them, which have the barriers only as CP15 operations.
 */
#include "wrapper/state.inc"

        .arch      armv6

/* Only from ARMv7 on can these be switched off, so no older core meets the ISB instruction. */
.macro allow_cp15_barriers scratch
        read_cp15  \scratch, SCTLR
        tst        \scratch, #SCTLR_CP15BEN
        bne        .Lallowed\@
        orr        \scratch, \scratch, #SCTLR_CP15BEN
        write_cp15 \scratch, SCTLR
        .arch      armv7-a
        isb                                     // before the first of them is decoded
        .arch      armv6
.Lallowed\@:
.endm

        .text

/* A processor without a short-descriptor MMU gets its caches alone. */
routine mmu_v7_enable
        mov        r12, lr
        allow_cp15_barriers r0
        read_cp15  r11, ID_MMFR0
        tst        r11, #ID_MMFR0_VMSA
        movne      r6, #SECTION_TYPE | SECTION_B | SECTION_C
        blne       page_dir_build_flat

        mov        r2, #0
        write_cp15 r2, CP15DSB                  // the table is in memory before it can be walked
        tst        r11, #ID_MMFR0_VMSA
        write_cp15 r2, TLBIALL, ne
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_TRE | SCTLR_A
        orr        r0, r0, #SCTLR_U
        orr        r0, r0, #SCTLR_I | SCTLR_RR
        orr        r0, r0, #SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN
        beq        1f

        orr        r0, r0, #SCTLR_M
        write_cp15 r3, TTBR0
        mov        r1, #DACR_DOMAIN0_CLIENT     // a manager would fetch ahead from devices
        write_cp15 r1, DACR
        read_cp15  r1, TTBCR
        bic        r1, r1, #TTBCR_EAE | TTBCR_PD0 | TTBCR_N
        write_cp15 r1, TTBCR

1:      write_cp15 r2, CP15ISB                  // the table's registers hold before the MMU is on
        write_cp15 r0, SCTLR
        read_cp15  r0, SCTLR
        write_cp15 r2, CP15ISB                  // and the MMU is on before the return
        mov        pc, r12
end_routine mmu_v7_enable

        .section   .boot.cache_disable, "ax", %progbits

routine mmu_v7_disable
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_M | SCTLR_C
        write_cp15 r0, SCTLR
        mov        r0, #0
        write_cp15 r0, TLBIALL
        write_cp15 r0, BPIALL
        write_cp15 r0, CP15DSB                  // both invalidations are complete
        write_cp15 r0, CP15ISB                  // and nothing fetched under the old map runs
        return
end_routine mmu_v7_disable

        .section   .boot.cache_clean, "ax", %progbits

/* In: r0 = start, r11 = end. */
routine cache_v7_flush
        allow_cp15_barriers r1
        mov        r10, #0
        tst        kernel_dest, #caches_pending
        bne        2f
        read_cp15  r1, ID_MMFR1
        tst        r1, #ID_MMFR1_L1HVD
        write_cp15 r10, FLUSH_DCACHE, ne
        bne        2f

        // The loop counts to the last byte, because the end of the address space is 0.
        teq        r0, r11
        beq        2f
        sub        r11, r11, #1
        read_cp15  r1, CTR
        mov        r1, r1, lsr #CTR_DMINLINE_SHIFT
        and        r1, r1, #CTR_DMINLINE_MASK
        mov        r2, #4
        mov        r2, r2, lsl r1               // bytes in a line
        sub        r1, r2, #1
        bic        r0, r0, r1
        bic        r11, r11, r1
1:      write_cp15 r0, DCCIMVAC
        cmp        r0, r11
        add        r0, r0, r2
        blo        1b

2:      write_cp15 r10, CP15DSB                 // the data is out before code is fetched again
        write_cp15 r10, ICIALLU
        write_cp15 r10, CP15DSB                 // the invalidation is complete
        write_cp15 r10, CP15ISB                 // and nothing fetched before it runs
        return
end_routine cache_v7_flush
