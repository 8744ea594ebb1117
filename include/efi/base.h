// UEFI's basic types on 32-bit ARM, under the standard's names. Here and in the headers beside this
// one only what the stub uses is spelled out; the other members of a table are counted as `unused`.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOLEAN = uint8_t;
using UINTN = uint32_t;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_PHYSICAL_ADDRESS = uint64_t;

using EFI_STATUS = uint32_t;
inline constexpr EFI_STATUS EFI_SUCCESS = 0;
inline constexpr EFI_STATUS EFI_LOAD_ERROR = 0x80000001;
inline constexpr EFI_STATUS EFI_INVALID_PARAMETER = 0x80000002;
inline constexpr EFI_STATUS EFI_UNSUPPORTED = 0x80000003;
inline constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = 0x80000005;
inline constexpr EFI_STATUS EFI_NOT_READY = 0x80000006;
inline constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = 0x80000009;
inline constexpr EFI_STATUS EFI_NOT_FOUND = 0x8000000e;
inline constexpr EFI_STATUS EFI_TIMEOUT = 0x80000012;

struct EFI_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

/// Makes a GUID from the five groups of its text form.
consteval EFI_GUID make_guid(uint32_t a, uint16_t b, uint16_t c, uint16_t d, uint64_t e) {
    EFI_GUID guid = {a, b, c, {}};
    const uint64_t tail = uint64_t{d} << 48 | e;
    for (int i = 0; i < 8; i++)
        guid.Data4[i] = static_cast<uint8_t>(tail >> (56 - 8 * i));
    return guid;
}

inline constexpr uint32_t EFI_PAGE_SIZE = 0x1000;

enum EFI_MEMORY_TYPE : uint32_t {
    EfiLoaderData = 2,
    EfiConventionalMemory = 7,
    EfiACPIReclaimMemory = 9,
};

inline constexpr uint64_t EFI_MEMORY_XP = 0x4000;
inline constexpr uint64_t EFI_MEMORY_RO = 0x20000;
inline constexpr uint64_t EFI_MEMORY_HOT_PLUGGABLE = 0x100000;
inline constexpr uint64_t EFI_MEMORY_RUNTIME = uint64_t{1} << 63;

struct EFI_MEMORY_DESCRIPTOR {
    EFI_MEMORY_TYPE Type;
    EFI_PHYSICAL_ADDRESS PhysicalStart;
    uint64_t VirtualStart;
    uint64_t NumberOfPages;
    uint64_t Attribute;
};
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40 &&
              offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8);

/// One node of a device path. Nodes follow each other at any alignment.
struct [[gnu::packed]] EFI_DEVICE_PATH_PROTOCOL {
    uint8_t Type;
    uint8_t SubType;
    uint16_t Length;
};
inline constexpr uint8_t MEDIA_DEVICE_PATH = 4;
inline constexpr uint8_t MEDIA_VENDOR_DP = 3;
inline constexpr uint8_t MEDIA_FILEPATH_DP = 4;
inline constexpr uint8_t END_DEVICE_PATH_TYPE = 0x7f;
inline constexpr uint8_t END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;

/// Holds a member to the offset that firmware gives it. The test host's pointers are wider.
#define ASSERT_EFI_OFFSET(table, member, offset)                                                   \
    static_assert(sizeof(void*) != 4 || offsetof(table, member) == (offset))
