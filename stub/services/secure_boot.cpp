#include "stub/services/secure_boot.h"

#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

EFI_STATUS read_byte_variable(const char16_t* name, const EFI_GUID& vendor, uint8_t& value,
                              uint32_t* attributes = nullptr) {
    UINTN size = sizeof(value);
    return runtime_services().GetVariable(name, &vendor, attributes, &size, &value);
}

/// A loader before us says so in a volatile variable. A stored one could have been planted by the
/// running system.
bool owner_disabled_validation() {
    uint8_t disabled;
    uint32_t attributes;
    return read_byte_variable(u"MokSBStateRT", MOK_VARIABLE_VENDOR_GUID, disabled, &attributes) ==
               EFI_SUCCESS &&
           !(attributes & EFI_VARIABLE_NON_VOLATILE) && disabled == 1;
}

} // namespace

secure_boot_state query_secure_boot_state() {
    uint8_t secure_boot = 0;
    const EFI_STATUS status = read_byte_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, secure_boot);
    if (status == EFI_NOT_FOUND)
        return SECURE_BOOT_STATE_DISABLED;
    if (status != EFI_SUCCESS) {
        print_console_message(AS_ERROR "ERROR: Could not determine UEFI Secure Boot status.\n");
        return SECURE_BOOT_STATE_UNKNOWN;
    }
    uint8_t setup_mode = 0;
    read_byte_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, setup_mode);
    if (secure_boot == 0 || setup_mode == 1 || owner_disabled_validation())
        return SECURE_BOOT_STATE_DISABLED;
    print_console_message(AS_INFO "UEFI Secure Boot is enabled.\n");
    return SECURE_BOOT_STATE_ENABLED;
}
