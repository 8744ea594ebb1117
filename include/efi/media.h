// The protocols through which images and files are loaded.
#pragma once

#include "include/efi/base.h"

inline constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID =
    make_guid(0x5b1b31a1, 0x9562, 0x11d2, 0x8e3f, 0x00a0c969723b);

struct EFI_LOADED_IMAGE_PROTOCOL {
    void* unused1[3];
    EFI_HANDLE DeviceHandle;
    void* unused2[2];
    uint32_t LoadOptionsSize;
    const char16_t* LoadOptions;
};
ASSERT_EFI_OFFSET(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions, 0x1c);

inline constexpr EFI_GUID EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID =
    make_guid(0x05c99a21, 0xc70f, 0x4ad2, 0x8a5f, 0x35df3343f51e);

struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
    void* unused;
    EFI_DEVICE_PATH_PROTOCOL* (*ConvertTextToDevicePath)(const char16_t* Text);
};

inline constexpr EFI_GUID EFI_FILE_INFO_ID =
    make_guid(0x09576e92, 0x6d3f, 0x11d2, 0x8e39, 0x00a0c969723b);

/// The file's name follows.
struct EFI_FILE_INFO {
    uint64_t Size;
    uint64_t FileSize;
    uint64_t unused[7];
    uint64_t Attribute;
};
ASSERT_EFI_OFFSET(EFI_FILE_INFO, Attribute, 0x48);

inline constexpr uint64_t EFI_FILE_DIRECTORY = 0x10;
inline constexpr uint64_t EFI_FILE_MODE_READ = 1;

struct EFI_FILE_PROTOCOL {
    uint64_t Revision;
    EFI_STATUS (*Open)(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** NewHandle, const char16_t* FileName,
                       uint64_t OpenMode, uint64_t Attributes);
    EFI_STATUS (*Close)(EFI_FILE_PROTOCOL*);
    void* unused1;
    EFI_STATUS (*Read)(EFI_FILE_PROTOCOL*, UINTN* BufferSize, void* Buffer);
    void* unused2[3];
    EFI_STATUS (*GetInfo)(EFI_FILE_PROTOCOL*, const EFI_GUID* Type, UINTN* BufferSize,
                          void* Buffer);
};
ASSERT_EFI_OFFSET(EFI_FILE_PROTOCOL, GetInfo, 0x24);

inline constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID =
    make_guid(0x964e5b22, 0x6459, 0x11d2, 0x8e39, 0x00a0c969723b);

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    uint64_t Revision;
    EFI_STATUS (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** Root);
};

inline constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID =
    make_guid(0x4006c0c1, 0xfcb3, 0x403e, 0x996d, 0x4a6c8724e06d);

struct EFI_LOAD_FILE2_PROTOCOL {
    EFI_STATUS (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL*, const EFI_DEVICE_PATH_PROTOCOL* FilePath,
                           BOOLEAN BootPolicy, UINTN* BufferSize, void* Buffer);
};
