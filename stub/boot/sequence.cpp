#include "stub/boot/sequence.h"

#include "include/efi/graphics.h"
#include "include/kernel_tables.h"
#include "include/option_state.h"
#include "lib/address.h"
#include "stub/boot/launch.h"
#include "stub/boot/processor_mode.h"
#include "stub/services/display.h"
#include "stub/services/entropy.h"
#include "stub/services/event_log.h"
#include "stub/services/initrd.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

/// The installed record, or null if there is no display to describe.
screen_description* set_up_display() {
    UINTN size = 0;
    if (locate_handles(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size, nullptr) != EFI_BUFFER_TOO_SMALL)
        return nullptr;
    screen_description* screen = create_screen_description_table();
    if (screen != nullptr &&
        configure_display(*screen, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size) == EFI_SUCCESS)
        return screen;
    remove_screen_description_table(screen);
    return nullptr;
}

/// The kernel reaches its RAM disk only within 512 MiB of the start of its memory.
uint32_t initrd_hard_limit(uint32_t image_addr) {
    constexpr uint32_t MIB = 0x100000;
    return saturating_add(align_down(image_addr, 4 * MIB), 512 * MIB);
}

/// Firmware that does not list its runtime services has them all.
bool firmware_takes_virtual_map() {
    const auto* properties = static_cast<const EFI_RT_PROPERTIES_TABLE*>(
        find_configuration_table(EFI_RT_PROPERTIES_TABLE_GUID));
    return properties == nullptr ||
           properties->RuntimeServicesSupported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP;
}

void install_reserved_regions_list() {
    reserved_regions_list* list;
    if (allocate_pool(EfiLoaderData, sizeof(*list), list) != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }
    *list = {};
    if (install_configuration_table(TUVOL_EFI_RESERVED_REGIONS_GUID, list) != EFI_SUCCESS)
        print_console_message(AS_ERROR "ERROR: Failed to install memreserve config table!\n");
}

} // namespace

EFI_STATUS run_boot_sequence(const boot_request& request) {
    EFI_STATUS status = record_entry_processor_mode();
    if (status != EFI_SUCCESS)
        return status;

    // The kernel can do without any of these, so no failure among them stops the boot.
    screen_description* screen = set_up_display();
    install_tcg_log_copy();
    initrd_location* ram_disk = nullptr;
    load_initial_ramdisk(&request.image, HIGHEST_ADDRESS, initrd_hard_limit(request.image_addr),
                         &ram_disk);
    install_boot_entropy_table();
    if (!firmware_takes_virtual_map())
        novamap_flag = true;
    install_reserved_regions_list();

    status = prepare_tree_and_enter_kernel(request);
    remove_initial_ramdisk(ram_disk);
    remove_screen_description_table(screen);
    return status;
}
