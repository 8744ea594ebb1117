/* The image's layout, in the file and behind it. The C preprocessor runs over this first. */
#include "image/layout.h"

OUTPUT_ARCH(arm)
ENTRY(boot_image_header)

SECTIONS {
    .header 0 : { *(.header) }

    .text ALIGN(SECTION_ALIGNMENT) : {
        text_start = .;
        *(.boot.placement)
        placement_code_end = .;
        *(.boot.fixup)

        /* The only link-time addresses that the code reads outside the global offset table. */
        fixup_bounds_table = .;
        LONG(fixup_bounds_table)
        LONG(zero_area_start) LONG(zero_area_end)
        LONG(got_start) LONG(got_end)

        /* Firmware need not have cleaned the image to memory, and this runs with caches off. */
        exit_code_start = .;
        *(.boot.cache_dispatch)
        *(.boot.cache_clean)
        relocation_code_end = .;
        *(.boot.cache_disable)
        *(.boot.exit)
        *(.boot.firmware_handover)
        exit_code_end = .;

        *(.text .text.*)
    }
    .param_table : { *(.param_table) }
    .rodata : { *(SORT_BY_ALIGNMENT(.rodata*)) }
    .payload : { *(.payload) }

    .data ALIGN(SECTION_ALIGNMENT) : {
        data_start = .;
        got_start = .;
        *(.got.plt .got)
        got_end = .;
        *(.data .data.*)
        /* The globals of code that runs before the zero area is cleared. */
        EXCLUDE_FILE(*libwrapper.a:*) *(.bss .bss.*)
        . = ALIGN(FILE_ALIGNMENT);
        data_end = .;
    }

    .bss (NOLOAD) : {
        zero_area_start = .;
        *(.bss .bss.*)
        . = ALIGN(8);
        zero_area_end = .;
    }
    stack_top = zero_area_end + BOOT_STACK_SIZE;
    heap_end = stack_top + UNPACK_HEAP_SIZE;

    /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .ARM.attributes .note* .comment) }

    /* The link refuses any section that has no place here, static constructors among them. */
    .never_filled : { *(.glue_7* .vfp11_veneer .v4_bx .iplt .igot.plt .rel.*) }
#define DEBUG(kind) .debug_##kind 0 : { *(.debug_##kind) }
    DEBUG(abbrev) DEBUG(aranges) DEBUG(frame) DEBUG(info) DEBUG(line) DEBUG(line_str) DEBUG(loc)
    DEBUG(loclists) DEBUG(ranges) DEBUG(rnglists) DEBUG(str)
}

/* ".data" reaches over the heap, so that firmware gives the image all the memory that it writes. */
pe_text_size = ABSOLUTE(data_start) - ABSOLUTE(text_start);
pe_data_file_size = ABSOLUTE(data_end) - ABSOLUTE(data_start);
pe_data_memory_size = ALIGN(ABSOLUTE(heap_end) - ABSOLUTE(data_start), FILE_ALIGNMENT);
pe_image_size = ALIGN(ABSOLUTE(data_start) + pe_data_memory_size, SECTION_ALIGNMENT);

/* Each of these, when broken, would fail only at some load addresses or on some processors. */
#define IN_EXIT_CODE(symbol) (symbol >= exit_code_start && symbol < exit_code_end)

ASSERT(boot_entry == text_start, "boot_entry must be the first code")
ASSERT(relocation_code_end <= image_fixup_and_unpack + RELOCATION_GAP - RELOCATION_ALIGN + 1,
       "the relocated copy could overwrite the code that makes and cleans it")
ASSERT(image_fixup_and_unpack == placement_code_end,
       "the kernel could overwrite code that runs after the overlap test")
ASSERT(hyp_minimal_vectors % 32 == 0 && kernel_entry_hyp_vectors % 32 == 0,
       "HVBAR needs vector tables on 32-byte boundaries")
ASSERT(mmu_enable_block % 32 == 0, "the MMU must be switched on from within one cache line")
ASSERT(cpu_cache_dispatch == exit_code_start && IN_EXIT_CODE(cpu_cache_ops_table) &&
       IN_EXIT_CODE(caches_clean_range) && IN_EXIT_CODE(caches_disable) &&
       IN_EXIT_CODE(cache_v7_flush) && IN_EXIT_CODE(mmu_v7_disable) &&
       IN_EXIT_CODE(leave_wrapper) && IN_EXIT_CODE(kernel_entry_hyp_vectors) &&
       IN_EXIT_CODE(hyp_exit_mmu_off) && IN_EXIT_CODE(branch_to_kernel) &&
       IN_EXIT_CODE(hyp_call_set_vector_base) && IN_EXIT_CODE(firmware_stub_handover),
       "code that runs with the caches off lies outside the stretch that the hand-over cleans")
ASSERT(SIZEOF(.never_filled) == 0, "the linker has added code or relocations of its own")
