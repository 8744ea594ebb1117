/*
 * The three cache operations, and the table that picks each processor's methods for them.
 *
 * Operations and methods need no stack. They keep r4, r5, r7, r8 and sp, and may change r0-r3, r6,
 * r9-r12, lr and the flags. Each file of methods tells the assembler the oldest architecture that
 * they run on.
 */
#include "wrapper/state.inc"

/* A cpu_cache_ops_entry is a match, a mask and one instruction for each operation. */
#define ENTRY_ENABLE  8
#define ENTRY_DISABLE 12
#define ENTRY_CLEAN   16
#define ENTRY_SIZE    20

.macro cpu_cache_ops_entry match, mask, enable=none, disable=none, clean=none
        .word      \match, \mask
        .irp       method, \enable, \disable, \clean
        .ifc       \method, none
        return
        .else
        b          \method
        .endif
        .endr
.endm

        .arch      armv3
        .section   .boot.cache_dispatch, "ax", %progbits

/*
 * Runs the method of the first row that matches; it returns to the operation's caller.
 * In: r3 = the operation's offset in a row.  Passes r0 on, and r1 in r11.
 */
routine cpu_cache_dispatch
        mov        r11, r1
        read_cp15  r9, MIDR
        adr        r12, cpu_cache_ops_table
1:      ldmia      r12, {r1, r2}
        eor        r1, r1, r9
        tst        r1, r2
        addeq      pc, r12, r3
        add        r12, r12, #ENTRY_SIZE
        b          1b
end_routine cpu_cache_dispatch

/*
 * Switches the caches on, and the MMU with a flat map or the protection unit with one region.
 * In: kernel_dest, with caches_pending clear; the MMU off.
 */
routine caches_enable
        mov        r3, #ENTRY_ENABLE
        b          cpu_cache_dispatch
end_routine caches_enable

/*
 * Switches the MMU or protection unit and the data cache off. The instruction cache stays enabled
 * if it was.
 * In: nothing.
 */
routine caches_disable
        mov        r3, #ENTRY_DISABLE
        b          cpu_cache_dispatch
end_routine caches_disable

/*
 * Writes a range out to memory and lets it run as code. While caches_pending is set the data cache
 * is left alone.
 * In: r0 = start, r1 = end (exclusive), kernel_dest.
 */
routine caches_clean_range
        mov        r3, #ENTRY_CLEAN
        b          cpu_cache_dispatch
end_routine caches_clean_range

landmark cpu_cache_ops_table
        // The oldest ARM cores, early ARM7
        cpu_cache_ops_entry 0x41000000, 0xff00f000
        cpu_cache_ops_entry 0x41007000, 0xfff8fe00
        // ARM720T, ARM740T, ARM940T, ARM926EJ-S
        cpu_cache_ops_entry 0x41807200, 0xffffff00, mmu_v4_enable, mmu_v4_disable
        cpu_cache_ops_entry 0x41007400, 0xff00ff00, mpu_v3_enable, mpu_v3_disable, mpu_v3_flush
        cpu_cache_ops_entry 0x41009400, 0xff00ff00, mpu_v4_enable, mpu_v4_disable, mpu_v4_flush
        cpu_cache_ops_entry 0x41069260, 0xff0ffff0, mmu_v4_enable, mmu_v4_disable, cache_v5tej_flush
        // Every other ID in the ARM7 format, which has no architecture field
        cpu_cache_ops_entry 0x00007000, 0x0000f000
        // StrongARM SA-110 and SA-1100
        cpu_cache_ops_entry 0x4401a100, 0xffffffe0, mmu_v4_enable, mmu_v4_disable, cache_v4_flush
        cpu_cache_ops_entry 0x6901b110, 0xfffffff0, mmu_v4_enable, mmu_v4_disable, cache_v4_flush
        // Marvell ARMv5TE: parts 0x69x, parts 0x8xx, the rest
        cpu_cache_ops_entry 0x56056900, 0xffffff00, mmu_v4_enable, mmu_v4_disable, cache_v4_flush
        cpu_cache_ops_entry 0x56158000, 0xfffff000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_flush
        cpu_cache_ops_entry 0x56050000, 0xff0f0000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_flush
        // Faraday FA526
        cpu_cache_ops_entry 0x66015261, 0xff01fff1, mmu_fa526_enable, mmu_v4_disable, \
                            cache_fa526_flush
        // By architecture: ARMv4T, ARMv5TE, ARMv5TEJ, ARM11, the CPUID scheme
        cpu_cache_ops_entry 0x00020000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v4_flush
        cpu_cache_ops_entry 0x00050000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v4_flush
        cpu_cache_ops_entry 0x00060000, 0x000f0000, mmu_v4_enable, mmu_v4_disable, cache_v5tej_flush
        cpu_cache_ops_entry 0x0007b000, 0x000ff000, mmu_v6_enable, mmu_v4_disable, cache_v6_flush
        cpu_cache_ops_entry 0x000f0000, 0x000f0000, mmu_v7_enable, mmu_v7_disable, cache_v7_flush
        // Anything else is left as it is. This row ends every search.
        cpu_cache_ops_entry 0x00000000, 0x00000000
