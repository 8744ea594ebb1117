/* The flat_page_directory: 4096 sections of 1 MiB, each mapped to itself. */
#include "wrapper/state.inc"

#define WINDOW_ALIGN_SHIFT 18
#define TABLE_ALIGN_SHIFT  14
#define SECTION_SIZE       (1 << SECTION_SHIFT)
#define ENTRY_SHIFT        (SECTION_SHIFT - 2)  // from a section's base to its entry's offset

.macro round_down to, from, shift
        mov        \to, \from, lsr #\shift
        mov        \to, \to, lsl #\shift
.endm

        .arch      armv4
        .text

/*
 * Builds the table below the kernel. A window from the start of the kernel's RAM is cacheable, and
 * so is our own code; the rest may hold devices, and is not cached nor, on ARMv7, executable.
 * In: kernel_dest, r6 = the low bits of a cacheable section; the MMU off.
 * Out: r3 = the table.  Changes: r0-r2, r6, r9, r10.  Needs no stack.
 */
routine page_dir_build_flat
        sub        r3, kernel_dest, #PAGE_DIRECTORY_SIZE
        round_down r3, r3, TABLE_ALIGN_SHIFT
        round_down r9, r3, WINDOW_ALIGN_SHIFT
        add        r10, r9, #CACHED_WINDOW_SIZE
        orr        r6, r6, #SECTION_AP_FULL
        mov        r2, #SECTION_AP_FULL
        orr        r2, r2, #SECTION_TYPE | SECTION_XN

        mov        r0, #0
1:      cmp        r0, r9
        cmphs      r10, r0
        orrhi      r1, r0, r6
        orrls      r1, r0, r2
        str        r1, [r3, r0, lsr #ENTRY_SHIFT]
        adds       r0, r0, #SECTION_SIZE
        bcc        1b

        // Two sections from the lowest code still to run hold it all. The last has no next one.
        load_address r0, boot_restart
        round_down r0, r0, SECTION_SHIFT
        orr        r1, r0, r6
        str        r1, [r3, r0, lsr #ENTRY_SHIFT]
        adds       r0, r0, #SECTION_SIZE
        orrcc      r1, r0, r6
        strcc      r1, [r3, r0, lsr #ENTRY_SHIFT]
        return
end_routine page_dir_build_flat
