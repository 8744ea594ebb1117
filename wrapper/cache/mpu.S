/*
 * Methods for processors with a protection unit; dispatch.S gives their contract. Region 7, which
 * outranks the others, covers all 4 GiB.
 */
#include "wrapper/state.inc"

#define REGION_4GIB_ENABLED 0x3f
#define REGION7             (1 << 7)
#define REGION7_FULL_ACCESS (3 << 14)

/* The data cache is cleaned as up to 8 segments of 64 lines. */
#define SEGMENT_STEP (1 << 5)
#define INDEX_STEP   (1 << 26)
#define LAST_SEGMENT (7 * SEGMENT_STEP)
#define LAST_INDEX   (63 * INDEX_STEP)

        .arch      armv3
        .text

routine mpu_v4_enable
        mov        r0, #REGION_4GIB_ENABLED
        write_cp15 r0, MPU_DATA_REGION7
        write_cp15 r0, MPU_INSN_REGION7
        mov        r0, #REGION7
        write_cp15 r0, MPU_DATA_CACHEABLE
        write_cp15 r0, MPU_INSN_CACHEABLE
        write_cp15 r0, MPU_BUFFERABLE
        mov        r0, #REGION7_FULL_ACCESS
        write_cp15 r0, MPU_INSN_ACCESS
        write_cp15 r0, MPU_DATA_ACCESS
        mov        r1, #0
        write_cp15 r1, CP15DSB                  // no write is still on its way when caching starts
        write_cp15 r1, ICIALLU
        write_cp15 r1, INVALIDATE_DCACHE
        read_cp15  r0, SCTLR
        orr        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D
        orr        r0, r0, #SCTLR_I
        write_cp15 r0, SCTLR
        write_cp15 r1, ICIALLU
        write_cp15 r1, INVALIDATE_DCACHE
        return
end_routine mpu_v4_enable

routine mpu_v3_enable
        mov        r0, #REGION_4GIB_ENABLED
        write_cp15 r0, MPU_DATA_REGION7
        mov        r0, #REGION7
        write_cp15 r0, MPU_DATA_CACHEABLE
        write_cp15 r0, MPU_BUFFERABLE
        mov        r0, #REGION7_FULL_ACCESS
        write_cp15 r0, MPU_DATA_ACCESS
        mov        r1, #0
        write_cp15 r1, V3_INVALIDATE_CACHE
        read_cp15  r0, SCTLR
        orr        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        write_cp15 r0, SCTLR
        write_cp15 r1, V3_INVALIDATE_CACHE
        return
end_routine mpu_v3_enable

        .section   .boot.cache_disable, "ax", %progbits

routine mpu_v4_disable
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        write_cp15 r0, SCTLR
        mov        r0, #0
        write_cp15 r0, CP15DSB                  // the kernel finds every write in memory
        write_cp15 r0, INVALIDATE_DCACHE
        write_cp15 r0, ICIALLU
        return
end_routine mpu_v4_disable

routine mpu_v3_disable
        read_cp15  r0, SCTLR
        bic        r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
        write_cp15 r0, SCTLR
        mov        r0, #0
        write_cp15 r0, V3_INVALIDATE_CACHE
        return
end_routine mpu_v3_disable

        .section   .boot.cache_clean, "ax", %progbits

routine mpu_v4_flush
        return_if_caches_pending
        mov        r1, #LAST_SEGMENT
1:      orr        r0, r1, #LAST_INDEX
2:      write_cp15 r0, DCCISW
        subs       r0, r0, #INDEX_STEP
        bcs        2b
        subs       r1, r1, #SEGMENT_STEP
        bcs        1b
        mov        r0, #0
        write_cp15 r0, INVALIDATE_DCACHE
        write_cp15 r0, ICIALLU
        write_cp15 r0, CP15DSB                  // what was cleaned is in memory
        return
end_routine mpu_v4_flush

/* The cache writes through, so there is nothing to clean. */
routine mpu_v3_flush
        return_if_caches_pending
        mov        r0, #0
        write_cp15 r0, V3_INVALIDATE_CACHE
        return
end_routine mpu_v3_flush
