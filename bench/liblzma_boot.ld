/* bench.cpp loads the program here, into RAM that is all zero. */
SECTIONS {
    .text 0x50000000 : { *(.start) *(.text*) }
    .rodata : { *(.rodata*) }
    .data ALIGN(0x1000) : { *(.got*) *(.data*) }
    .bss : { *(.bss*) }
    stack_top = ALIGN(8) + 0x10000;
    free_memory = stack_top;
    /DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }
}
