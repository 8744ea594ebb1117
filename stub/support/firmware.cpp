#include "stub/support/firmware.h"

#include <string.h>

EFI_SYSTEM_TABLE* firmware_system_table;

EFI_BOOT_SERVICES& boot_services() {
    return *firmware_system_table->BootServices;
}

EFI_RUNTIME_SERVICES& runtime_services() {
    return *firmware_system_table->RuntimeServices;
}

void free_pool(void* buffer) {
    boot_services().FreePool(buffer);
}

EFI_STATUS locate_handles(const EFI_GUID& guid, UINTN& size, EFI_HANDLE* handles) {
    return boot_services().LocateHandle(ByProtocol, &guid, nullptr, &size, handles);
}

EFI_STATUS install_configuration_table(const EFI_GUID& guid, void* record) {
    const EFI_STATUS status = boot_services().InstallConfigurationTable(&guid, record);
    if (status != EFI_SUCCESS)
        free_pool(record);
    return status;
}

void remove_configuration_table(const EFI_GUID& guid, void* record) {
    boot_services().InstallConfigurationTable(&guid, nullptr);
    free_pool(record);
}

void* find_configuration_table(const EFI_GUID& guid) {
    const auto count = static_cast<int32_t>(firmware_system_table->NumberOfTableEntries);
    for (int32_t i = 0; i < count; i++) {
        const EFI_CONFIGURATION_TABLE& entry = firmware_system_table->ConfigurationTable[i];
        if (memcmp(&entry.VendorGuid, &guid, sizeof(guid)) == 0)
            return entry.VendorTable;
    }
    return nullptr;
}
