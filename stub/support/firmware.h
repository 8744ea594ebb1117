// The way to the firmware, and short forms of the services that the stub calls from many places.
#pragma once

#include "include/efi/system_table.h"

extern EFI_SYSTEM_TABLE* firmware_system_table;

[[gnu::pure]] EFI_BOOT_SERVICES& boot_services();
[[gnu::pure]] EFI_RUNTIME_SERVICES& runtime_services();

template <typename T>
[[nodiscard]] EFI_STATUS allocate_pool(EFI_MEMORY_TYPE type, uint32_t size, T*& buffer) {
    return boot_services().AllocatePool(type, size, reinterpret_cast<void**>(&buffer));
}

void free_pool(void* buffer);

template <typename T>
[[nodiscard]] EFI_STATUS handle_protocol(EFI_HANDLE handle, const EFI_GUID& guid, T*& interface) {
    return boot_services().HandleProtocol(handle, &guid, reinterpret_cast<void**>(&interface));
}

template <typename T>
[[nodiscard]] EFI_STATUS locate_protocol(const EFI_GUID& guid, T*& interface) {
    return boot_services().LocateProtocol(&guid, nullptr, reinterpret_cast<void**>(&interface));
}

/// Lists the handles that carry a protocol. `size` is in bytes; 0 asks for the size needed.
[[nodiscard]] EFI_STATUS locate_handles(const EFI_GUID& guid, UINTN& size, EFI_HANDLE* handles);

/// Installs a pool record, which the caller gives up: if the firmware refuses it, it is freed.
EFI_STATUS install_configuration_table(const EFI_GUID& guid, void* record);

/// Takes an installed pool record out of the table, and frees it.
void remove_configuration_table(const EFI_GUID& guid, void* record);

/// The first table with this GUID, or null.
void* find_configuration_table(const EFI_GUID& guid);
