// The system table, and the services and tables that hang from it.
#pragma once

#include "include/efi/base.h"

struct EFI_TABLE_HEADER {
    uint64_t Signature;
    uint32_t unused[4];
};

enum EFI_ALLOCATE_TYPE : uint32_t { AllocateMaxAddress = 1, AllocateAddress = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };
enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
inline constexpr uint32_t EVT_TIMER = 0x80000000;

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    void* unused1[2];
    EFI_STATUS (*AllocatePages)(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory);
    EFI_STATUS (*FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
    EFI_STATUS (*GetMemoryMap)(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap,
                               UINTN* MapKey, UINTN* DescriptorSize, uint32_t* DescriptorVersion);
    EFI_STATUS (*AllocatePool)(EFI_MEMORY_TYPE, UINTN Size, void** Buffer);
    EFI_STATUS (*FreePool)(void* Buffer);
    EFI_STATUS (*CreateEvent)(uint32_t Type, UINTN NotifyTpl, void* NotifyFunction,
                              void* NotifyContext, EFI_EVENT* Event);
    EFI_STATUS (*SetTimer)(EFI_EVENT, EFI_TIMER_DELAY, uint64_t TriggerTime);
    EFI_STATUS (*WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
    void* unused2;
    EFI_STATUS (*CloseEvent)(EFI_EVENT);
    void* unused3[4];
    EFI_STATUS (*HandleProtocol)(EFI_HANDLE, const EFI_GUID* Protocol, void** Interface);
    void* unused4[2];
    EFI_STATUS (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID* Protocol, void* SearchKey,
                               UINTN* BufferSize, EFI_HANDLE* Buffer);
    EFI_STATUS (*LocateDevicePath)(const EFI_GUID* Protocol,
                                   const EFI_DEVICE_PATH_PROTOCOL** DevicePath, EFI_HANDLE* Device);
    EFI_STATUS (*InstallConfigurationTable)(const EFI_GUID* Guid, void* Table);
    void* unused5[4];
    EFI_STATUS (*ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);
    void* unused6;
    EFI_STATUS (*Stall)(UINTN Microseconds);
    void* unused7[2];
    EFI_STATUS (*DisconnectController)(EFI_HANDLE Controller, EFI_HANDLE Driver, EFI_HANDLE Child);
    void* unused8[5];
    EFI_STATUS (*LocateProtocol)(const EFI_GUID* Protocol, void* Registration, void** Interface);
};
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, AllocatePages, 0x20);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, CloseEvent, 0x44);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, HandleProtocol, 0x58);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, LocateHandle, 0x64);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, ExitBootServices, 0x80);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, Stall, 0x88);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, DisconnectController, 0x94);
ASSERT_EFI_OFFSET(EFI_BOOT_SERVICES, LocateProtocol, 0xac);

inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE =
    make_guid(0x8be4df61, 0x93ca, 0x11d2, 0xaa0d, 0x00e098032b8c);
inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 1;

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    void* unused1[4];
    EFI_STATUS (*SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize,
                                       uint32_t DescriptorVersion, void* VirtualMap);
    void* unused2;
    EFI_STATUS (*GetVariable)(const char16_t* Name, const EFI_GUID* Vendor, uint32_t* Attributes,
                              UINTN* DataSize, void* Data);
    void* unused3;
    EFI_STATUS (*SetVariable)(const char16_t* Name, const EFI_GUID* Vendor, uint32_t Attributes,
                              UINTN DataSize, const void* Data);
};
ASSERT_EFI_OFFSET(EFI_RUNTIME_SERVICES, SetVirtualAddressMap, 0x28);
ASSERT_EFI_OFFSET(EFI_RUNTIME_SERVICES, SetVariable, 0x38);

struct EFI_INPUT_KEY {
    uint16_t ScanCode;
    char16_t UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    void* unused;
    EFI_STATUS (*ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* Key);
    EFI_EVENT WaitForKey;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    void* unused;
    EFI_STATUS (*OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* String);
};

struct EFI_CONFIGURATION_TABLE {
    EFI_GUID VendorGuid;
    void* VendorTable;
};

inline constexpr uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249; // "IBI SYST"

struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    void* unused1[3];
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
    void* unused2;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
    void* unused3[2];
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
ASSERT_EFI_OFFSET(EFI_SYSTEM_TABLE, ConIn, 0x24);
ASSERT_EFI_OFFSET(EFI_SYSTEM_TABLE, ConfigurationTable, 0x44);

inline constexpr EFI_GUID EFI_DTB_TABLE_GUID =
    make_guid(0xb1b621d5, 0xf19c, 0x41a5, 0x830b, 0xd9152c69aae0);

inline constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID =
    make_guid(0xeb66918a, 0x7eef, 0x402a, 0x842e, 0x931d21c38ae9);
inline constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x80;

struct EFI_RT_PROPERTIES_TABLE {
    uint16_t Version;
    uint16_t Length;
    uint32_t RuntimeServicesSupported;
};
