/*
 * Takes control from the firmware, settles the command line and the kernel's place in memory, and
 * passes both to the boot sequence. Each function owns what it acquires, and gives it back when
 * the stage below returns, which happens only on failure. The system table is stored first, since
 * later stages reach the firmware through it.
 */
#include "stub/boot/entry.h"

#include "stub/boot/kernel_area.h"
#include "stub/boot/sequence.h"
#include "stub/support/command_line.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/options.h"
#include "stub/support/pages.h"

namespace {

/// Its options apply when the firmware gives none.
constexpr char builtin_command_line[] = "";

/// On success the line is the caller's to free.
EFI_STATUS fetch_and_parse_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image, char*& line) {
    // The two tests below are independent: an empty line with a positive size applies the built-in
    // options first and then the line. The built-in options are only parsed here; the line passed
    // on is still the firmware's.
    int32_t size = 0;
    line = build_command_line_from_load_options(image, size);
    if (line == nullptr)
        return report_failure(EFI_OUT_OF_RESOURCES,
                              AS_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
    EFI_STATUS status = EFI_SUCCESS;
    if (line[0] == '\0')
        status = apply_command_line_options(builtin_command_line);
    if (status == EFI_SUCCESS && size > 0)
        status = apply_command_line_options(line);
    if (status != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Failed to parse options\n");
        // The caller gets an error and must not free the line again.
        free_pool(line);
    }
    return status;
}

EFI_STATUS boot_with_command_line(EFI_HANDLE image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                                  const char* line) {
    print_console_message(AS_INFO "Booting Tuvol Kernel...\n");
    kernel_area area;
    EFI_STATUS status = reserve_decompressed_kernel_area(area);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to relocate kernel\n");
    // The request is a temporary that lives until this call returns. Later stages keep references
    // to it, so they must not outlive the call.
    status = run_boot_sequence({image_handle, image, area.image_addr, line});
    release_pages(area.image_size, area.image_addr);
    release_pages(area.reserve_size, area.reserve_addr);
    return status;
}

} // namespace

[[gnu::used]] EFI_STATUS uefi_image_entry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
    firmware_system_table = system_table;
    if (system_table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE)
        return EFI_INVALID_PARAMETER;

    EFI_LOADED_IMAGE_PROTOCOL* image;
    EFI_STATUS status = handle_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, image);
    if (status != EFI_SUCCESS)
        return report_failure(status, AS_ERROR "ERROR: Failed to get loaded image protocol\n");

    char* line;
    status = fetch_and_parse_command_line(*image, line);
    if (status != EFI_SUCCESS)
        return status;
    status = boot_with_command_line(image_handle, *image, line);
    // The request carried this pointer through the whole boot, so it can be freed only now.
    free_pool(line);
    return status;
}
