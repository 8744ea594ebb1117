// Leaving boot services.
#pragma once

#include <span>

#include "include/kernel_tables.h"

struct exit_callback_context {
    firmware_memory_map* memory_map;        ///< the final one, once the callback has run
    std::span<uint8_t> runtime_descriptors; ///< empty with `novamap_flag`
    int32_t runtime_descriptor_count;
    void* new_tree;
};

/// Runs between a reading of the map and ExitBootServices, so it must not call the firmware.
using exit_callback = EFI_STATUS(firmware_memory_map& map, exit_callback_context& context);

/// The exit callback: builds the runtime map, and points the kernel's tree at the final map.
EFI_STATUS publish_memory_map_in_dt(firmware_memory_map& map, exit_callback_context& context);

/// Installs the final map for the kernel and leaves boot services. Once ExitBootServices has been
/// tried the map stays installed, also on failure.
[[nodiscard]] EFI_STATUS leave_boot_services_with_map(EFI_HANDLE image_handle,
                                                      exit_callback_context& context,
                                                      exit_callback* callback);
