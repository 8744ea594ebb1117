/*
 * Methods for ARMv4 to ARMv6 processors with an MMU; dispatch.S gives their contract. CP15DSB
 * drains the write buffer, so that the table, or what was cleaned, is in memory.
 */
#include "wrapper/state.inc"

#define CACHEABLE_SECTION (SECTION_TYPE | SECTION_B | SECTION_C | SECTION_XN)

/* What a processor without a cache-type register is taken to have. */
#define DEFAULT_EVICTION_WINDOW 0x10000
#define DEFAULT_LINE_SIZE       32
#define LONGEST_LINE_SIZE       64

        .arch      armv4
        .text

routine mmu_v6_enable
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_A
        orr        r0, r0, #SCTLR_U
        write_cp15 r0, SCTLR
end_routine mmu_v6_enable                       // falls through

routine mmu_v4_enable
        mov        r12, lr
        mov        r6, #CACHEABLE_SECTION
        bl         page_dir_build_flat
        mov        r2, #0
        write_cp15 r2, CP15DSB
        write_cp15 r2, TLBIALL
        read_cp15  r0, SCTLR
        orr        r0, r0, #SCTLR_I | SCTLR_RR
        orr        r0, r0, #SCTLR_P | SCTLR_D
        bl         mmu_enable_common
        write_cp15 r2, TLBIALL
        mov        pc, r12
end_routine mmu_v4_enable

routine mmu_fa526_enable
        mov        r12, lr
        mov        r6, #CACHEABLE_SECTION
        bl         page_dir_build_flat
        mov        r2, #0
        write_cp15 r2, INVALIDATE_CACHES
        write_cp15 r2, CP15DSB
        write_cp15 r2, TLBIALL
        read_cp15  r0, SCTLR
        orr        r0, r0, #SCTLR_I
        bl         mmu_enable_common
        write_cp15 r2, TLBIALL
        mov        pc, r12
end_routine mmu_fa526_enable

/*
 * In: r0 = the control value so far, r3 = the table.  Changes: r0, r1.
 */
routine mmu_enable_common
        orr        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        write_cp15 r3, TTBR0
        mov        r1, #DACR_ALL_MANAGERS
        write_cp15 r1, DACR
        // These cores have no ISB. The switch runs from one cache line, and the return waits for it
        // by depending on the value read back.
        .balign    32
landmark mmu_enable_block
        write_cp15 r0, SCTLR
        read_cp15  r0, SCTLR
        sub        pc, lr, r0, lsr #32
end_routine mmu_enable_common

        .section   .boot.cache_disable, "ax", %progbits

routine mmu_v4_disable
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        write_cp15 r0, SCTLR
        mov        r0, #0
        write_cp15 r0, INVALIDATE_CACHES
        write_cp15 r0, TLBIALL
        return
end_routine mmu_v4_disable

        .section   .boot.cache_clean, "ax", %progbits

routine cache_v6_flush
        mov        r0, #0
        tst        kernel_dest, #caches_pending
        write_cp15 r0, FLUSH_DCACHE, eq
        write_cp15 r0, ICIALLU
        write_cp15 r0, FLUSH_UNIFIED_CACHE, eq
        write_cp15 r0, CP15DSB
        return
end_routine cache_v6_flush

routine cache_v5tej_flush
        return_if_caches_pending
1:      read_cp15  APSR_nzcv, TEST_AND_FLUSH_DCACHE
        bne        1b
        mov        r0, #0
        write_cp15 r0, ICIALLU
        write_cp15 r0, CP15DSB
        return
end_routine cache_v5tej_flush

routine cache_fa526_flush
        return_if_caches_pending
        mov        r0, #0
        write_cp15 r0, FLUSH_DCACHE
        write_cp15 r0, ICIALLU
        write_cp15 r0, CP15DSB
        return
end_routine cache_fa526_flush

/* These cores cannot clean the whole cache: reading twice its size evicts every dirty line. */
routine cache_v4_flush
        return_if_caches_pending
        mov        r2, #DEFAULT_EVICTION_WINDOW
        mov        r3, #DEFAULT_LINE_SIZE
        read_cp15  r0, CTR
        read_cp15  r1, MIDR
        teq        r0, r1                       // an ID register that is missing reads as MIDR
        beq        1f
        mov        r1, r0, lsr #CTR_V4_DSIZE_SHIFT
        and        r1, r1, #CTR_V4_DSIZE_MASK
        mov        r2, #1024
        mov        r2, r2, lsl r1
        tst        r0, #CTR_V4_DM
        addne      r2, r2, r2, lsr #1
        mov        r1, r0, lsr #CTR_V4_DLEN_SHIFT
        and        r1, r1, #CTR_V4_DLEN_MASK
        mov        r3, #8
        mov        r3, r3, lsl r1

1:      bic        r1, pc, #LONGEST_LINE_SIZE - 1
        add        r2, r1, r2
2:      ldr        r0, [r1], r3
        teq        r1, r2
        bne        2b

        mov        r0, #0
        write_cp15 r0, ICIALLU
        write_cp15 r0, INVALIDATE_DCACHE
        write_cp15 r0, CP15DSB
        return
end_routine cache_v4_flush
