#include "stub/services/display_modes.h"

#include <bit>

#include "include/option_state.h"
#include "stub/services/key_wait.h"
#include "stub/support/console.h"
#include "stub/support/firmware.h"

namespace {

using mode_information = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

uint8_t pixel_format_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks) {
    if (format != PixelBitMask)
        return 32;
    uint8_t position;
    uint8_t width;
    mask_position_and_width(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask,
                            position, width);
    return width;
}

uint8_t depth_of(const mode_information& mode) {
    return pixel_format_depth(mode.PixelFormat, mode.PixelInformation);
}

bool query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& output, uint32_t number, mode_information& mode) {
    UINTN size;
    mode_information* copy;
    if (output.QueryMode(&output, number, &size, &copy) != EFI_SUCCESS)
        return false;
    mode = *copy;
    free_pool(copy);
    return true;
}

/// Whether `number` is another mode than the current one, and usable.
bool query_candidate(EFI_GRAPHICS_OUTPUT_PROTOCOL& output, uint32_t number,
                     mode_information& mode) {
    return number != output.Mode->Mode && query_mode(output, number, mode) && is_usable_mode(mode);
}

uint32_t choose_by_number(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    const uint32_t wanted = display_option.mode;
    if (wanted == output.Mode->Mode)
        return wanted;
    mode_information mode;
    if (wanted >= output.Mode->MaxMode)
        print_console_message(AS_ERROR "ERROR: Requested mode is invalid\n");
    else if (!query_mode(output, wanted, mode))
        print_console_message(AS_ERROR "ERROR: Couldn't get mode information\n");
    else if (!is_usable_mode(mode))
        print_console_message(AS_ERROR "ERROR: Invalid PixelFormat\n");
    else
        return wanted;
    return output.Mode->Mode;
}

bool has_wanted_resolution(const mode_information& mode) {
    const display_wish& wish = display_option;
    return mode.HorizontalResolution == wish.width && mode.VerticalResolution == wish.height &&
           (wish.pixel_format == ANY_PIXEL_FORMAT || wish.pixel_format == mode.PixelFormat) &&
           (wish.depth == ANY_DEPTH || wish.depth == depth_of(mode));
}

uint32_t choose_by_resolution(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    if (has_wanted_resolution(*output.Mode->Info))
        return output.Mode->Mode;
    for (uint32_t number = 0; number < output.Mode->MaxMode; number++) {
        mode_information mode;
        if (query_candidate(output, number, mode) && has_wanted_resolution(mode))
            return number;
    }
    print_console_message(AS_ERROR "ERROR: Couldn't find requested mode\n");
    return output.Mode->Mode;
}

/// Orders modes by their area, and then by their depth.
uint64_t rank_of(const mode_information& mode) {
    const uint32_t area = mode.HorizontalResolution * mode.VerticalResolution;
    return uint64_t{area} << 32 | depth_of(mode);
}

uint32_t choose_largest(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    uint32_t best = output.Mode->Mode;
    uint64_t best_rank = rank_of(*output.Mode->Info);
    for (uint32_t number = 0; number < output.Mode->MaxMode; number++) {
        mode_information mode;
        if (query_candidate(output, number, mode) && rank_of(mode) > best_rank) {
            best = number;
            best_rank = rank_of(mode);
        }
    }
    return best;
}

void print_mode(uint32_t number, const mode_information& mode, bool current) {
    static constexpr char FORMAT_WORDS[][4] = {"rgb", "bgr", "", "blt"};
    const uint32_t format = mode.PixelFormat;
    print_console_message("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number, current ? '*' : ' ',
                          is_usable_mode(mode) ? ' ' : '-', mode.HorizontalResolution,
                          mode.VerticalResolution,
                          format <= PixelBltOnly ? FORMAT_WORDS[format] : "xxx",
                          format == PixelBitMask ? depth_of(mode) : 0);
}

void list_modes(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    print_console_message("Available graphics modes are 0-%u\n", output.Mode->MaxMode - 1);
    console_write_utf8("  * = current mode\n  - = unusable mode\n");
    for (uint32_t number = 0; number < output.Mode->MaxMode; number++) {
        mode_information mode;
        if (query_mode(output, number, mode))
            print_mode(number, mode, number == output.Mode->Mode);
    }

    constexpr uint32_t TEN_SECONDS = 10'000'000;
    console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    const EFI_STATUS status = await_keystroke_with_timeout(TEN_SECONDS, key);
    if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
        print_console_message(AS_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
        boot_services().Stall(TEN_SECONDS);
    }
}

uint32_t choose_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    switch (display_option.kind) {
    case DISPLAY_OPTION_MODE:
        return choose_by_number(output);
    case DISPLAY_OPTION_RESOLUTION:
        return choose_by_resolution(output);
    case DISPLAY_OPTION_AUTO:
        return choose_largest(output);
    case DISPLAY_OPTION_LIST:
        list_modes(output);
        [[fallthrough]];
    default:
        return output.Mode->Mode;
    }
}

} // namespace

void mask_position_and_width(uint32_t mask, uint8_t& position, uint8_t& width) {
    position = mask != 0 ? std::countr_zero(mask) : 0;
    width = std::bit_width(mask) - position;
}

void apply_display_option(EFI_GRAPHICS_OUTPUT_PROTOCOL& output) {
    const uint32_t target = choose_mode(output);
    if (target != output.Mode->Mode && output.SetMode(&output, target) != EFI_SUCCESS)
        print_console_message(AS_ERROR "ERROR: Failed to set requested mode\n");
}
