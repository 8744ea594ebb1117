/*
 * Reads the final memory map, lets a callback record it for the kernel, and exits boot services
 * with the key of that same reading. If the key has gone stale, the map is read and recorded once
 * more before a second and last try.
 */
#include "stub/boot/exit.h"

#include "include/option_state.h"
#include "stub/boot/device_tree.h"
#include "stub/boot/runtime_map.h"
#include "stub/services/pci.h"
#include "stub/support/firmware.h"
#include "stub/support/memory_map.h"

EFI_STATUS publish_memory_map_in_dt(firmware_memory_map& map, exit_callback_context& context) {
    // Kept for the time after the exit, when a failed SetVirtualAddressMap must still be noted in
    // this map.
    context.memory_map = &map;
    const bool published =
        build_runtime_map(map, context.runtime_descriptors, context.runtime_descriptor_count) &&
        describe_memory_map(context.new_tree, map);
    return published ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

EFI_STATUS leave_boot_services_with_map(EFI_HANDLE image_handle, exit_callback_context& context,
                                        exit_callback* callback) {
    // Done before the map is read, because firmware activity after the reading could make its key
    // stale.
    if (disable_early_pci_dma_flag)
        stop_pci_bridge_dma();

    firmware_memory_map* map;
    EFI_STATUS status = fetch_memory_map(map, true);
    if (status != EFI_SUCCESS)
        return status;
    status = callback(*map, context);
    if (status != EFI_SUCCESS) {
        remove_configuration_table(TUVOL_EFI_FIRMWARE_MEMORY_MAP_GUID, map);
        return status;
    }
    status = boot_services().ExitBootServices(image_handle, map->map_key);
    // Success leaves here too. Only EFI_INVALID_PARAMETER, the answer to a stale key, earns a
    // second try.
    if (status != EFI_INVALID_PARAMETER)
        return status;

    // An event changed the map since we read it. Some boot services may be gone now, so the second
    // try takes no memory.
    status = read_memory_map(*map);
    if (status == EFI_SUCCESS)
        status = callback(*map, context);
    if (status == EFI_SUCCESS)
        status = boot_services().ExitBootServices(image_handle, map->map_key);
    return status;
}
