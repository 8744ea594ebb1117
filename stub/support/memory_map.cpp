#include "stub/support/memory_map.h"

#include "stub/support/firmware.h"

EFI_STATUS probe_memory_map(UINTN& size, UINTN& descriptor_size, uint32_t& descriptor_version) {
    size = 0;
    UINTN key;
    const EFI_STATUS status =
        boot_services().GetMemoryMap(&size, nullptr, &key, &descriptor_size, &descriptor_version);
    return status == EFI_BUFFER_TOO_SMALL ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS read_memory_map(firmware_memory_map& map) {
    map.memory_map_size = map.buffer_size;
    return boot_services().GetMemoryMap(&map.memory_map_size, map.descriptors, &map.map_key,
                                        &map.descriptor_size, &map.descriptor_version);
}

EFI_STATUS fetch_memory_map(firmware_memory_map*& out_map, bool install) {
    constexpr uint32_t SPARE_DESCRIPTORS = 32;
    UINTN size;
    UINTN descriptor_size;
    uint32_t descriptor_version;
    EFI_STATUS status = probe_memory_map(size, descriptor_size, descriptor_version);
    if (status != EFI_SUCCESS)
        return status;

    const uint32_t capacity = size + SPARE_DESCRIPTORS * descriptor_size;
    firmware_memory_map* map;
    status = allocate_pool(install ? EfiACPIReclaimMemory : EfiLoaderData,
                           sizeof(firmware_memory_map) + capacity, map);
    // Installing can change the map, so it comes before the reading.
    if (status == EFI_SUCCESS && install)
        status = install_configuration_table(TUVOL_EFI_FIRMWARE_MEMORY_MAP_GUID, map);
    if (status != EFI_SUCCESS)
        return status;

    map->buffer_size = capacity;
    status = read_memory_map(*map);
    if (status == EFI_SUCCESS)
        out_map = map;
    else if (install)
        remove_configuration_table(TUVOL_EFI_FIRMWARE_MEMORY_MAP_GUID, map);
    else
        free_pool(map);
    return status;
}
