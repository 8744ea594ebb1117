#include "stub/services/display_options.h"

#include "include/efi/graphics.h"
#include "include/option_state.h"
#include "stub/support/numbers.h"
#include "stub/support/text.h"

display_wish display_option;

namespace {

/// False, with nothing taken, if there is no digit.
bool take_decimal(const char*& text, uint32_t& number) {
    const char* start = text;
    number = static_cast<uint32_t>(parse_unsigned_number(start, &text, 10));
    return text != start;
}

void parse_mode_number(const char* text) {
    const auto mode = static_cast<uint32_t>(parse_unsigned_number(text, &text, 0));
    if (!at_item_end(text))
        return;
    display_option.kind = DISPLAY_OPTION_MODE;
    display_option.mode = mode;
}

void parse_resolution(const char* text) {
    uint32_t width;
    uint32_t height;
    if (!take_decimal(text, width) || *text++ != 'x' || !take_decimal(text, height))
        return;
    int32_t pixel_format = ANY_PIXEL_FORMAT;
    uint32_t depth = ANY_DEPTH;
    if (*text == '-') {
        text++;
        if (skip_prefix(text, "rgb"))
            pixel_format = PixelRedGreenBlueReserved8BitPerColor;
        else if (skip_prefix(text, "bgr"))
            pixel_format = PixelBlueGreenRedReserved8BitPerColor;
        else if (!take_decimal(text, depth))
            return;
    }
    if (at_item_end(text))
        display_option = {.kind = DISPLAY_OPTION_RESOLUTION,
                          .width = width,
                          .height = height,
                          .pixel_format = pixel_format,
                          .depth = static_cast<uint8_t>(depth)};
}

} // namespace

void parse_display_option(const char* text) {
    for (; *text != '\0'; text = next_item(text)) {
        if (skip_prefix(text, "mode="))
            parse_mode_number(text);
        else if (item_equals(text, "auto"))
            display_option.kind = DISPLAY_OPTION_AUTO;
        else if (item_equals(text, "list"))
            display_option.kind = DISPLAY_OPTION_LIST;
        else
            parse_resolution(text);
    }
}
