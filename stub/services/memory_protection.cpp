#include "stub/services/memory_protection.h"

#include "include/efi/platform.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

[[gnu::used]] void protect_image_memory(uint32_t image_base, uint32_t image_size,
                                        uint32_t code_size) {
    EFI_MEMORY_ATTRIBUTE_PROTOCOL* memory;
    if (locate_protocol(EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID, memory) != EFI_SUCCESS)
        return;
    uint64_t attributes;
    EFI_STATUS status = memory->GetMemoryAttributes(memory, image_base, image_size, &attributes);
    if (status != EFI_SUCCESS) {
        print_console_message(
            AS_WARNING "WARNING: Failed to retrieve memory attributes for image region: 0x%lx\n",
            status);
        return;
    }
    if (memory->SetMemoryAttributes(memory, image_base, code_size, EFI_MEMORY_RO) != EFI_SUCCESS) {
        print_console_message(AS_WARNING "WARNING: Failed to remap code region read-only\n");
        return;
    }

    // The image is all executable or not at all, so one of its two regions is right already.
    if (attributes & EFI_MEMORY_XP) {
        status = memory->ClearMemoryAttributes(memory, image_base, code_size, EFI_MEMORY_XP);
        if (status != EFI_SUCCESS)
            print_console_message(AS_WARNING "WARNING: Failed to remap code region executable\n");
    } else {
        status = memory->SetMemoryAttributes(memory, image_base + code_size, image_size - code_size,
                                             EFI_MEMORY_XP);
        if (status != EFI_SUCCESS)
            print_console_message(AS_WARNING
                                  "WARNING: Failed to remap data region non-executable\n");
    }
}
