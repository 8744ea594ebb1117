#include "stub/services/key_wait.h"

#include <iterator>

#include "stub/support/firmware.h"

namespace {

EFI_STATUS await_key_or_timer(EFI_SIMPLE_TEXT_INPUT_PROTOCOL& input, EFI_EVENT timer,
                              EFI_INPUT_KEY& key) {
    EFI_EVENT events[] = {input.WaitForKey, timer};
    UINTN signalled;
    const EFI_STATUS status = boot_services().WaitForEvent(std::size(events), events, &signalled);
    if (status != EFI_SUCCESS)
        return status;
    return signalled == 0 ? input.ReadKeyStroke(&input, &key) : EFI_TIMEOUT;
}

} // namespace

EFI_STATUS await_keystroke_with_timeout(uint32_t microseconds, EFI_INPUT_KEY& key) {
    constexpr uint64_t TIMER_UNITS_PER_MICROSECOND = 10;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = firmware_system_table->ConIn;
    if (input == nullptr)
        return EFI_UNSUPPORTED;
    EFI_BOOT_SERVICES& services = boot_services();
    EFI_EVENT timer;
    EFI_STATUS status = services.CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
    if (status != EFI_SUCCESS)
        return status;
    status = services.SetTimer(timer, TimerRelative, microseconds * TIMER_UNITS_PER_MICROSECOND);
    if (status == EFI_SUCCESS)
        status = await_key_or_timer(*input, timer, key);
    services.CloseEvent(timer);
    return status;
}
