// The last stretch of the boot, to be read from the bottom up. Each stage takes one thing and calls
// the next. That returns only if the boot has failed, and then the thing is given back.
#include "stub/boot/launch.h"

#include <string.h>

#include "include/option_state.h"
#include "lib/address.h"
#include "lib/stack_guard.h"
#include "stub/boot/device_tree.h"
#include "stub/boot/exit.h"
#include "stub/boot/processor_mode.h"
#include "stub/boot/runtime_map.h"
#include "stub/services/files.h"
#include "stub/services/secure_boot.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"
#include "stub/support/pages.h"
#include "wrapper/firmware_handover.h"

namespace {

// Shared by all stages below. The descriptor size and version are filled in with the runtime
// buffer and read again after the exit; with `novamap_flag` they stay 0 and go unread.
struct launch_state {
    const boot_request& request;
    exit_callback_context context = {};
    UINTN descriptor_size = 0;
    uint32_t descriptor_version = 0;
};

/// Boot services are gone, so a failure can only be left for the kernel to see.
void set_virtual_address_map(const launch_state& launch) {
    const exit_callback_context& context = launch.context;
    // The length covers only the descriptors copied, at the firmware's own stride: 3 of 48 bytes
    // make 144.
    const EFI_STATUS status = runtime_services().SetVirtualAddressMap(
        context.runtime_descriptor_count * launch.descriptor_size, launch.descriptor_size,
        launch.descriptor_version, context.runtime_descriptors.data());
    if (status != EFI_SUCCESS)
        mark_runtime_regions_unmapped(*context.memory_map);
}

void exit_and_hand_over(launch_state& launch, void* tree) {
    // Must be set before the exit, whose callback writes the map into this tree.
    launch.context.new_tree = tree;
    if (leave_boot_services_with_map(launch.request.image_handle, launch.context,
                                     publish_memory_map_in_dt) != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Exit boot services failed.\n");
        return;
    }
    // From here on boot services are gone: nothing may be printed, allocated or freed.
    if (!novamap_flag)
        set_virtual_address_map(launch);
    record_exit_processor_mode();
    // The tree was packed, so its header gives the size in use and not that of the buffer.
    firmware_stub_handover(launch.request.image_addr, tree, tree_total_size(tree));
}

void launch_with_source(launch_state& launch, const void* source, uint32_t source_size) {
    print_console_message(AS_INFO "Exiting boot services...\n");
    uint32_t buffer;
    // The buffer is taken while the firmware can still allocate, well before the final map is
    // read.
    if (alloc_pages_below(KERNEL_TREE_BUFFER_SIZE, buffer, HIGHEST_ADDRESS) != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
        return;
    }
    // This makes a full copy, so the kernel's tree does not depend on the source afterwards.
    if (build_kernel_tree(pointer_to(buffer), source, source_size, launch.request.command_line))
        exit_and_hand_over(launch, pointer_to(buffer));
    else
        print_console_message(AS_ERROR "ERROR: Unable to construct new device tree.\n");
    release_pages(KERNEL_TREE_BUFFER_SIZE, buffer);
}

/// A tree from a file is not signed, and could undo what Secure Boot promises.
EFI_STATUS load_named_tree(const boot_request& request, uint32_t& address, uint32_t& size) {
    // Only a state of disabled lets a file through; every other answer counts as enabled.
    // EFI_NOT_READY tells choose_source_and_launch to fall back to the firmware's tree, while any
    // other error ends the boot.
    if (query_secure_boot_state() == SECURE_BOOT_STATE_DISABLED)
        return load_files_named_in_options(request.image, u"dtb=", HIGHEST_ADDRESS, HIGHEST_ADDRESS,
                                           &address, &size);
    // This search decides only whether the message appears. It matches anywhere in the line, so a
    // longer option name that ends in "dtb=" triggers it too.
    if (request.command_line != nullptr && strstr(request.command_line, "dtb=") != nullptr)
        print_console_message(AS_ERROR "ERROR: Ignoring DTB from command line.\n");
    return EFI_NOT_READY;
}

// Tries a tree named in the options, then the firmware's, then an empty one. A file that was named
// but failed to load stops the boot, and no other tree replaces it.
void choose_source_and_launch(launch_state& launch) {
    uint32_t file = 0;
    uint32_t size = 0;
    const EFI_STATUS status = load_named_tree(launch.request, file, size);
    if (status == EFI_SUCCESS) {
        print_console_message(AS_INFO "Using DTB from command line\n");
        launch_with_source(launch, pointer_to(file), size);
        // The file's pages are released only after the launch has come back, as the copy is made
        // inside it.
        release_pages(size, file);
    } else if (status == EFI_NOT_READY) {
        // With no valid firmware tree this is null, which makes build_kernel_tree start from an
        // empty one.
        const void* source = find_firmware_device_tree(size);
        print_console_message(source != nullptr ? AS_INFO "Using DTB from configuration table\n"
                                                : AS_INFO "Generating empty DTB\n");
        launch_with_source(launch, source, size);
    } else {
        print_console_message(AS_ERROR "ERROR: Failed to load device tree!\n");
    }
}

EFI_STATUS launch_with_runtime_map(launch_state& launch) {
    // A reference, so that the allocation lands directly in the context that the exit callback
    // reads.
    std::span<uint8_t>& buffer = launch.context.runtime_descriptors;
    if (!novamap_flag) {
        const EFI_STATUS status =
            alloc_runtime_map_buffer(buffer, launch.descriptor_size, launch.descriptor_version);
        if (status != EFI_SUCCESS)
            return report_failure(status, AS_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
    }
    choose_source_and_launch(launch);
    // Tests the same flag as the allocation above, so the flag must not change in between.
    if (!novamap_flag)
        free_pool(buffer.data());
    // Coming back at all means that the boot failed, whatever the reason was.
    return EFI_LOAD_ERROR;
}

} // namespace

EFI_STATUS prepare_tree_and_enter_kernel(const boot_request& request) {
    bind_stack_guard();
    // Lives in this frame, which stays in place for as long as any later stage runs.
    launch_state launch = {request};
    return report_failure(launch_with_runtime_map(launch),
                          AS_ERROR "ERROR: Failed to update FDT and exit boot services\n");
}
