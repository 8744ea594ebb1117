#include "stub/support/console.h"

#include <bit>

#include "include/option_state.h"
#include "stub/support/firmware.h"
#include "stub/support/format.h"
#include "stub/support/unicode.h"

namespace {

/// Takes a valid UTF-8 sequence off `text`, or else one byte.
char32_t take_character(const char*& text) {
    const auto lead = static_cast<uint8_t>(*text++);
    const uint32_t length = std::countl_one(lead);
    if (length < 2 || length > 4)
        return lead;
    char32_t character = lead & 0xff >> length;
    for (uint32_t i = 0; i < length - 1; i++) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if ((byte & ~CONTINUATION_MASK) != CONTINUATION_MARK)
            return lead;
        character = character << CONTINUATION_BITS | (byte & CONTINUATION_MASK);
    }
    if (character > LAST_CHARACTER || is_surrogate(character) || utf8_length(character) != length)
        return lead;
    text += length - 1;
    return character;
}

/// Takes the header off `format`, if it has one. The header 'c' stands for no level.
int32_t take_level(const char*& format) {
    if (format[0] != MESSAGE_HEADER_MARK)
        return MESSAGE_LEVEL_NONE;
    const char level = format[1];
    const bool numeric = level >= '0' && level <= '0' + MESSAGE_LEVEL_DEBUG;
    if (numeric || level == 'c')
        format += 2;
    return numeric ? level - '0' : MESSAGE_LEVEL_NONE;
}

} // namespace

EFI_STATUS console_write_utf16(const char16_t* text) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = firmware_system_table->ConOut;
    return console->OutputString(console, text);
}

void console_write_utf8(const char* text) {
    constexpr uint32_t FULL = 126;
    char16_t units[FULL + 2]; // a last character of two units, and the terminator
    uint32_t count = 0;
    while (*text != '\0') {
        char32_t character = take_character(text);
        if (character == '\n') {
            units[count++] = '\r';
        } else if (character >= FIRST_PAIRED_CHARACTER) {
            character -= FIRST_PAIRED_CHARACTER;
            units[count++] = FIRST_HIGH_SURROGATE + (character >> SURROGATE_BITS);
            character = FIRST_LOW_SURROGATE + (character & SURROGATE_MASK);
        }
        units[count++] = character;
        if (count >= FULL || *text == '\0') {
            units[count] = 0;
            console_write_utf16(units);
            count = 0;
        }
    }
}

int32_t print_console_message(const char* format, ...) {
    const int32_t level = take_level(format);
    if (level >= console_level)
        return 0;
    if (level != MESSAGE_LEVEL_NONE)
        console_write_utf8("EFI stub: ");

    char text[MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int32_t length = format_string_va(text, sizeof(text), format, args);
    va_end(args);
    console_write_utf8(text);
    if (static_cast<uint32_t>(length) < sizeof(text))
        return length;
    console_write_utf8("[Message truncated]\n");
    return -1;
}

EFI_STATUS report_failure(EFI_STATUS status, const char* message) {
    print_console_message(message, status);
    return status;
}
