// The numbers that assembly, the linker script, C++ and the packer share.
#pragma once

// The file.
#define BOOT_IMAGE_MAGIC 0x016f2818
#define BYTE_ORDER_MARKER 0x04030201
#define PARAM_TABLE_MARKER 0x45454545
#define SECTION_ALIGNMENT 0x1000
#define FILE_ALIGNMENT 0x200

// The memory behind the file: the zero area, then the stack, then the heap.
#define BOOT_STACK_SIZE 0x1000
#define UNPACK_HEAP_SIZE 0x10000

// The kernel lies this far above the start of its RAM, with the page directory right below it.
#define KERNEL_LOAD_OFFSET 0x8000
#define PAGE_DIRECTORY_SIZE 0x4000

// An image in the kernel's way moves to the kernel's end plus the gap, rounded down.
#define RELOCATION_GAP 0x900
#define RELOCATION_ALIGN 0x100

// Under UEFI the kernel has to fit a reserve that begins a little above the start of its RAM.
#define KERNEL_BASE_SLACK 0x3000
#define KERNEL_RESERVE_SIZE 0x2000000
#define KERNEL_MAX_FOOTPRINT (KERNEL_RESERVE_SIZE - (KERNEL_LOAD_OFFSET - KERNEL_BASE_SLACK))
