#include "stub/services/display.h"

#include <span>

#include "stub/services/display_modes.h"
#include "stub/support/firmware.h"

namespace {

/// The usable output that shows the console, or else the first usable one, or null.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_output(std::span<EFI_HANDLE> handles,
                                            const EFI_GUID& protocol) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* first = nullptr;
    for (EFI_HANDLE handle : handles) {
        EFI_GRAPHICS_OUTPUT_PROTOCOL* output;
        if (handle_protocol(handle, protocol, output) != EFI_SUCCESS ||
            !is_usable_mode(*output->Mode->Info))
            continue;
        void* marker;
        if (handle_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID, marker) == EFI_SUCCESS)
            return output;
        if (first == nullptr)
            first = output;
    }
    return first;
}

void describe_pixels(screen_description& screen, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode) {
    static constexpr EFI_PIXEL_BITMASK RGB = {0x0000ff, 0x00ff00, 0xff0000, 0xff000000};
    static constexpr EFI_PIXEL_BITMASK BGR = {0xff0000, 0x00ff00, 0x0000ff, 0xff000000};
    const bool is_rgb = mode.PixelFormat == PixelRedGreenBlueReserved8BitPerColor;
    const EFI_PIXEL_BITMASK& masks =
        mode.PixelFormat == PixelBitMask ? mode.PixelInformation : (is_rgb ? RGB : BGR);
    mask_position_and_width(masks.RedMask, screen.red_shift, screen.red_bits);
    mask_position_and_width(masks.GreenMask, screen.green_shift, screen.green_bits);
    mask_position_and_width(masks.BlueMask, screen.blue_shift, screen.blue_bits);
    mask_position_and_width(masks.ReservedMask, screen.reserved_shift, screen.reserved_bits);
    screen.bits_per_pixel =
        screen.red_bits + screen.green_bits + screen.blue_bits + screen.reserved_bits;
    screen.bytes_per_line = mode.PixelsPerScanLine * screen.bits_per_pixel / 8;
}

void describe_screen(screen_description& screen, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode) {
    const auto base_high = static_cast<uint32_t>(mode.FrameBufferBase >> 32);
    screen.display_type = DISPLAY_TYPE_FIRMWARE_FRAMEBUFFER;
    screen.width = mode.Info->HorizontalResolution;
    screen.height = mode.Info->VerticalResolution;
    screen.framebuffer_base_low = static_cast<uint32_t>(mode.FrameBufferBase);
    screen.framebuffer_base_high = base_high;
    screen.fixed_one = 1;
    describe_pixels(screen, *mode.Info);
    screen.framebuffer_bytes = uint32_t{screen.bytes_per_line} * screen.height;
    screen.capability_flags =
        CAPABILITY_ALWAYS_SET | (base_high != 0 ? CAPABILITY_HIGH_FRAMEBUFFER : 0);
}

EFI_STATUS configure_one_of(std::span<EFI_HANDLE> handles, const EFI_GUID& protocol,
                            screen_description& screen) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* output = choose_output(handles, protocol);
    if (output == nullptr)
        return EFI_NOT_FOUND;
    apply_display_option(*output);
    describe_screen(screen, *output->Mode);
    return EFI_SUCCESS;
}

} // namespace

screen_description* create_screen_description_table() {
    screen_description* screen;
    if (allocate_pool(EfiACPIReclaimMemory, sizeof(*screen), screen) != EFI_SUCCESS)
        return nullptr;
    *screen = {};
    if (install_configuration_table(TUVOL_EFI_SCREEN_DESCRIPTION_GUID, screen) != EFI_SUCCESS)
        return nullptr;
    return screen;
}

void remove_screen_description_table(screen_description* screen) {
    if (screen != nullptr)
        remove_configuration_table(TUVOL_EFI_SCREEN_DESCRIPTION_GUID, screen);
}

EFI_STATUS configure_display(screen_description& screen, const EFI_GUID& protocol, UINTN size) {
    EFI_HANDLE* handles;
    EFI_STATUS status = allocate_pool(EfiLoaderData, size, handles);
    if (status != EFI_SUCCESS)
        return status;
    status = locate_handles(protocol, size, handles);
    if (status == EFI_SUCCESS)
        status = configure_one_of({handles, size / sizeof(EFI_HANDLE)}, protocol, screen);
    free_pool(handles);
    return status;
}
