// The protocols for PCI devices, random numbers and page permissions.
#pragma once

#include "include/efi/base.h"

inline constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID =
    make_guid(0x4cf5b200, 0x68b8, 0x4ca5, 0x9eec, 0xb23e3f50029a);

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL {
    using config_access = EFI_STATUS(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH,
                                     uint32_t Offset, UINTN Count, void* Buffer);
    void* unused1[6];
    struct {
        config_access* Read;
        config_access* Write;
    } Pci;
    void* unused2[6];
    EFI_STATUS (*GetLocation)(EFI_PCI_IO_PROTOCOL*, UINTN* Segment, UINTN* Bus, UINTN* Device,
                              UINTN* Function);
};
ASSERT_EFI_OFFSET(EFI_PCI_IO_PROTOCOL, GetLocation, 0x38);

inline constexpr EFI_GUID EFI_RNG_PROTOCOL_GUID =
    make_guid(0x3152bca5, 0xeade, 0x433d, 0x862e, 0xc01cdc291f44);
inline constexpr EFI_GUID EFI_RNG_ALGORITHM_RAW =
    make_guid(0xe43176d7, 0xb6e8, 0x4827, 0xb784, 0x7ffdc4b68561);

struct EFI_RNG_PROTOCOL {
    void* unused;
    EFI_STATUS (*GetRNG)(EFI_RNG_PROTOCOL*, const EFI_GUID* Algorithm, UINTN Length,
                         uint8_t* Value);
};

inline constexpr EFI_GUID EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID =
    make_guid(0xf4560cf6, 0x40ec, 0x4b4a, 0xa192, 0xbf1d57d0b189);

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    using change = EFI_STATUS(EFI_MEMORY_ATTRIBUTE_PROTOCOL*, EFI_PHYSICAL_ADDRESS Base,
                              uint64_t Length, uint64_t Attributes);
    EFI_STATUS (*GetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL*, EFI_PHYSICAL_ADDRESS Base,
                                      uint64_t Length, uint64_t* Attributes);
    change* SetMemoryAttributes;
    change* ClearMemoryAttributes;
};
