/*
 * What loaders read: the boot-image header, the PE/COFF headers and the parameter table. The
 * image's own code reads none of it. The image is linked at 0, so a symbol's value is at once its
 * file offset and its relative virtual address.
 */
#include "image/layout.h"
#include "lib/arm/macros.inc"

#define EFI_IMAGE_MACHINE_ARMTHUMB_MIXED 0x01c2
#define IMAGE_FILE_EXECUTABLE_IMAGE      0x0002
#define IMAGE_FILE_LINE_NUMS_STRIPPED    0x0004
#define IMAGE_FILE_32BIT_MACHINE         0x0100
#define IMAGE_FILE_DEBUG_STRIPPED        0x0200
#define IMAGE_NT_OPTIONAL_HDR32_MAGIC    0x010b
#define IMAGE_SUBSYSTEM_EFI_APPLICATION  10
#define IMAGE_SCN_CNT_CODE               0x00000020
#define IMAGE_SCN_CNT_INITIALIZED_DATA   0x00000040
#define IMAGE_SCN_MEM_EXECUTE            0x20000000
#define IMAGE_SCN_MEM_READ               0x40000000
#define IMAGE_SCN_MEM_WRITE              0x80000000
#define DATA_DIRECTORY_COUNT             6

.macro section_header name, start, memory_size, file_size, characteristics
0:      .ascii     "\name"
        .org       0b + 8
        .word      \memory_size                 // VirtualSize
        .word      \start                       // VirtualAddress
        .word      \file_size                   // SizeOfRawData
        .word      \start                       // PointerToRawData
        .word      0, 0                         // PointerToRelocations, PointerToLinenumbers
        .short     0, 0                         // NumberOfRelocations, NumberOfLinenumbers
        .word      \characteristics
.endm

        .section   .header, "ax", %progbits
        .global    boot_image_header
boot_image_header:
        // The first of these begins with the "MZ" of a PE file, and the second undoes it.
        eor        r5, r5, #0x4d000
        eor        r5, r5, #0x4d000
        .rept      6
        mov        r0, r0
        .endr
entry_branch:       b     boot_entry
image_magic:        .word BOOT_IMAGE_MAGIC
image_start:        .word 0                     // runs wherever it is loaded
image_end:          .word data_end
byte_order_marker:  .word BYTE_ORDER_MARKER
param_table_marker: .word PARAM_TABLE_MARKER
param_table_offset: .word loader_param_table
e_lfanew:           .word pe_signature

pe_signature:
        .ascii     "PE\0\0"
        .short     EFI_IMAGE_MACHINE_ARMTHUMB_MIXED
        .short     2                            // NumberOfSections
        .word      0                            // TimeDateStamp
        .word      0, 0                         // PointerToSymbolTable, NumberOfSymbols
        .short     pe_section_table - pe_optional_header
        .short     IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LINE_NUMS_STRIPPED | \
                   IMAGE_FILE_32BIT_MACHINE | IMAGE_FILE_DEBUG_STRIPPED

pe_optional_header:
        .short     IMAGE_NT_OPTIONAL_HDR32_MAGIC
        .byte      2, 20                        // linker version
        .word      pe_text_size                 // SizeOfCode
        .word      pe_data_memory_size          // SizeOfInitializedData
        .word      0                            // SizeOfUninitializedData
        .word      uefi_image_entry             // AddressOfEntryPoint
        .word      text_start                   // BaseOfCode
        .word      data_start                   // BaseOfData
        .word      0                            // ImageBase
        .word      SECTION_ALIGNMENT
        .word      FILE_ALIGNMENT
        .short     0, 0                         // operating-system version
        .short     3, 0                         // image version
        .short     0, 0                         // subsystem version
        .word      0                            // Win32VersionValue
        .word      pe_image_size                // SizeOfImage
        .word      text_start                   // SizeOfHeaders
        .word      0                            // CheckSum
        .short     IMAGE_SUBSYSTEM_EFI_APPLICATION
        .short     0                            // DllCharacteristics
        .word      0, 0, 0, 0                   // stack and heap, reserved and committed
        .word      0                            // LoaderFlags
        .word      DATA_DIRECTORY_COUNT         // all empty; signing fills in the certificate table
        .space     DATA_DIRECTORY_COUNT * 8

pe_section_table:
        section_header .text, text_start, pe_text_size, pe_text_size, \
                   (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ)
        section_header .data, data_start, pe_data_memory_size, pe_data_file_size, \
                   (IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE)
        nop
        nop

/* Records of a length in words, a tag and values. A zero word ends the list. */
        .section   .param_table, "a", %progbits
        .balign    4
loader_param_table:
record_words:          .word  (1f - record_words) / 4
record_tag:            .ascii "KTSZ"
unpacked_size_offset:  .word  kernel_unpacked_size
kernel_zero_fill_size: .word  kernel_zero_fill
load_offset_word:      .word  KERNEL_LOAD_OFFSET
heap_size_word:        .word  UNPACK_HEAP_SIZE
1:                     .word  0
