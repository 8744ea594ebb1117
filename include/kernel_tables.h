// The configuration tables that the stub installs for the kernel. The kernel reads these layouts;
// docs/kernel-contract.md describes them for its authors.
#pragma once

#include "include/efi/base.h"

#define ASSERT_OFFSET(record, field, offset) static_assert(offsetof(record, field) == (offset))

inline constexpr EFI_GUID TUVOL_EFI_FIRMWARE_MEMORY_MAP_GUID =
    make_guid(0x800f683f, 0xd08b, 0x423a, 0xa293, 0x965c3c6fe2b4);

/// One copy of the UEFI memory map.
struct firmware_memory_map {
    uint32_t memory_map_size;
    uint32_t descriptor_size;
    uint32_t descriptor_version;
    uint32_t map_key;
    uint32_t buffer_size;                ///< the room for descriptors
    EFI_MEMORY_DESCRIPTOR descriptors[]; ///< `descriptor_size` apart, so never indexed
};
static_assert(sizeof(firmware_memory_map) == 24);
ASSERT_OFFSET(firmware_memory_map, memory_map_size, 0);
ASSERT_OFFSET(firmware_memory_map, descriptor_size, 4);
ASSERT_OFFSET(firmware_memory_map, descriptor_version, 8);
ASSERT_OFFSET(firmware_memory_map, map_key, 12);
ASSERT_OFFSET(firmware_memory_map, buffer_size, 16);
ASSERT_OFFSET(firmware_memory_map, descriptors, 24);

inline constexpr EFI_GUID TUVOL_EFI_RESERVED_REGIONS_GUID =
    make_guid(0x888eb0c6, 0x8ede, 0x4ff5, 0xa8f0, 0x9aee5cb977c2);

/// Handed over empty. What the fields mean is the kernel's business.
struct reserved_regions_list {
    uint32_t words[2];
    uint64_t double_word;
};
static_assert(sizeof(reserved_regions_list) == 16);
ASSERT_OFFSET(reserved_regions_list, double_word, 8);

inline constexpr EFI_GUID TUVOL_EFI_PROCESSOR_MODE_GUID =
    make_guid(0xef79e4aa, 0x3c3d, 0x4989, 0xb902, 0x07a943e550d2);

/// How the firmware ran the stub. In HYP mode the control register is HSCTLR.
struct processor_mode_record {
    uint32_t cpsr_at_entry;
    uint32_t sctlr_at_entry;
    uint32_t cpsr_after_exit;
    uint32_t sctlr_after_exit;
};
static_assert(sizeof(processor_mode_record) == 16);
ASSERT_OFFSET(processor_mode_record, cpsr_at_entry, 0);
ASSERT_OFFSET(processor_mode_record, sctlr_at_entry, 4);
ASSERT_OFFSET(processor_mode_record, cpsr_after_exit, 8);
ASSERT_OFFSET(processor_mode_record, sctlr_after_exit, 12);

inline constexpr EFI_GUID TUVOL_EFI_SCREEN_DESCRIPTION_GUID =
    make_guid(0xe03fc20a, 0x85dc, 0x406e, 0xb90e, 0x4ab502371d95);
inline constexpr uint8_t DISPLAY_TYPE_FIRMWARE_FRAMEBUFFER = 0x70;
inline constexpr uint32_t CAPABILITY_ALWAYS_SET = 1;
inline constexpr uint32_t CAPABILITY_HIGH_FRAMEBUFFER = 2;

/// A linear framebuffer.
struct screen_description {
    uint8_t zero1[15];
    uint8_t display_type;
    uint8_t zero2[2];
    uint16_t width;
    uint16_t height;
    uint16_t bits_per_pixel;
    uint32_t framebuffer_base_low;
    uint32_t framebuffer_bytes;
    uint8_t zero3[4];
    uint16_t bytes_per_line;
    uint8_t red_bits, red_shift;
    uint8_t green_bits, green_shift;
    uint8_t blue_bits, blue_shift;
    uint8_t reserved_bits, reserved_shift;
    uint8_t zero4[4];
    uint16_t fixed_one;
    uint8_t zero5[2];
    [[gnu::packed]] uint32_t capability_flags;
    [[gnu::packed]] uint32_t framebuffer_base_high;
    uint8_t zero6[2];
};
static_assert(sizeof(screen_description) == 64);
ASSERT_OFFSET(screen_description, display_type, 0x0f);
ASSERT_OFFSET(screen_description, width, 0x12);
ASSERT_OFFSET(screen_description, height, 0x14);
ASSERT_OFFSET(screen_description, bits_per_pixel, 0x16);
ASSERT_OFFSET(screen_description, framebuffer_base_low, 0x18);
ASSERT_OFFSET(screen_description, framebuffer_bytes, 0x1c);
ASSERT_OFFSET(screen_description, bytes_per_line, 0x24);
ASSERT_OFFSET(screen_description, red_bits, 0x26);
ASSERT_OFFSET(screen_description, green_bits, 0x28);
ASSERT_OFFSET(screen_description, blue_bits, 0x2a);
ASSERT_OFFSET(screen_description, reserved_bits, 0x2c);
ASSERT_OFFSET(screen_description, fixed_one, 0x32);
ASSERT_OFFSET(screen_description, capability_flags, 0x36);
ASSERT_OFFSET(screen_description, framebuffer_base_high, 0x3a);

/// Also the vendor of the device path on which a boot loader offers the disk.
inline constexpr EFI_GUID TUVOL_EFI_INITRD_MEDIA_GUID =
    make_guid(0x5568e427, 0x68fc, 0x4f3d, 0xac74, 0xca555231cc68);

/// Where the initial RAM disk lies.
struct initrd_location {
    uint32_t initrd_base;
    uint32_t initrd_size;
};
static_assert(sizeof(initrd_location) == 8);
ASSERT_OFFSET(initrd_location, initrd_size, 4);

inline constexpr EFI_GUID TUVOL_EFI_TCG_LOG_COPY_GUID =
    make_guid(0xb7799cb0, 0xeca2, 0x4943, 0x9667, 0x1fae07b747fa);

/// The TPM event log. Three zero bytes follow it.
struct tcg_log_copy {
    uint32_t log_length;
    uint32_t final_events_length; ///< of the final events that the copy holds as well
    uint8_t log_format;
    uint8_t log[];
};
static_assert(sizeof(tcg_log_copy) == 12);
ASSERT_OFFSET(tcg_log_copy, final_events_length, 4);
ASSERT_OFFSET(tcg_log_copy, log_format, 8);
ASSERT_OFFSET(tcg_log_copy, log, 9);

/// Also the vendor of the variable "RandomSeed".
inline constexpr EFI_GUID TUVOL_EFI_BOOT_ENTROPY_GUID =
    make_guid(0x1ce1e5bc, 0x7ceb, 0x42f2, 0x81e5, 0x8aadf180f57b);

/// A seed for the kernel's random numbers.
struct boot_entropy_record {
    uint32_t entropy_length;
    uint8_t entropy[];
};
static_assert(sizeof(boot_entropy_record) == 4);
ASSERT_OFFSET(boot_entropy_record, entropy, 4);
