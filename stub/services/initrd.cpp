#include "stub/services/initrd.h"

#include "include/option_state.h"
#include "lib/address.h"
#include "stub/services/files.h"
#include "stub/services/measurement.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/pages.h"

namespace {

/// The path on which a boot loader offers the disk.
constexpr struct {
    EFI_DEVICE_PATH_PROTOCOL vendor_node = {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP,
                                            sizeof(vendor_node) + sizeof(EFI_GUID)};
    EFI_GUID vendor = TUVOL_EFI_INITRD_MEDIA_GUID;
    EFI_DEVICE_PATH_PROTOCOL end = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                    sizeof(end)};
} initrd_media_device_path;
static_assert(sizeof(initrd_media_device_path) == 24);

struct ram_disk {
    bool loaded;
    uint32_t base;
    uint32_t size; ///< the pages that cover it are allocated, and no others
};

/// A provider may deliver less than it announced.
void trim_to(ram_disk& disk, uint32_t size) {
    const uint32_t kept = align_up(size, EFI_PAGE_SIZE);
    if (kept < disk.size)
        release_pages(disk.size - kept, disk.base + kept);
    disk.size = size;
}

EFI_STATUS load_from_provider(uint32_t limit, ram_disk& disk) {
    const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_device_path.vendor_node;
    EFI_HANDLE handle;
    EFI_STATUS status =
        boot_services().LocateDevicePath(&EFI_LOAD_FILE2_PROTOCOL_GUID, &path, &handle);
    EFI_LOAD_FILE2_PROTOCOL* provider;
    if (status == EFI_SUCCESS)
        status = handle_protocol(handle, EFI_LOAD_FILE2_PROTOCOL_GUID, provider);
    if (status != EFI_SUCCESS)
        return status;

    UINTN size = 0;
    if (provider->LoadFile(provider, path, false, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;
    status = alloc_pages_below(size, disk.base, limit);
    if (status != EFI_SUCCESS)
        return status;
    disk.size = size;
    if (provider->LoadFile(provider, path, false, &size, pointer_to(disk.base)) != EFI_SUCCESS)
        return EFI_LOAD_ERROR;
    trim_to(disk, size);

    disk.loaded = true;
    print_console_message(AS_INFO "Loaded initrd from TUVOL_EFI_INITRD_MEDIA_GUID device path\n");
    if (disk.size != 0 &&
        tpm_measure_buffer(disk.base, disk.size, MEASUREMENT_INITRD) == EFI_SUCCESS)
        print_console_message(AS_INFO "Measured initrd data into PCR 9\n");
    return EFI_SUCCESS;
}

EFI_STATUS load_from_files(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                           uint32_t hard_limit, ram_disk& disk) {
    if (image == nullptr)
        return EFI_SUCCESS;
    const EFI_STATUS status = load_files_named_in_options(*image, u"initrd=", soft_limit,
                                                          hard_limit, &disk.base, &disk.size);
    if (status != EFI_SUCCESS)
        return status == EFI_NOT_READY || status == EFI_UNSUPPORTED ? EFI_SUCCESS : status;
    disk.loaded = true;
    print_console_message(AS_INFO "Loaded initrd from command line option\n");
    return EFI_SUCCESS;
}

EFI_STATUS install_location(const ram_disk& disk, initrd_location** out_location) {
    initrd_location* location;
    EFI_STATUS status = allocate_pool(EfiLoaderData, sizeof(*location), location);
    if (status != EFI_SUCCESS)
        return status;
    *location = {disk.base, disk.size};
    status = install_configuration_table(TUVOL_EFI_INITRD_MEDIA_GUID, location);
    if (status == EFI_SUCCESS && out_location != nullptr)
        *out_location = location;
    return status;
}

} // namespace

EFI_STATUS load_initial_ramdisk(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                                uint32_t hard_limit, initrd_location** out_location) {
    if (noinitrd_flag)
        return EFI_SUCCESS;
    ram_disk disk = {};
    EFI_STATUS status = load_from_provider(hard_limit, disk);
    if (status == EFI_NOT_FOUND)
        status = load_from_files(image, soft_limit, hard_limit, disk);
    if (disk.loaded)
        status = install_location(disk, out_location);
    if (status == EFI_SUCCESS)
        return EFI_SUCCESS;
    release_pages(disk.size, disk.base);
    return report_failure(status, AS_ERROR "ERROR: Failed to load initrd: 0x%lx\n");
}

void remove_initial_ramdisk(initrd_location* location) {
    if (location == nullptr)
        return;
    release_pages(location->initrd_size, location->initrd_base);
    remove_configuration_table(TUVOL_EFI_INITRD_MEDIA_GUID, location);
}
