#include "stub/support/numbers.h"

#include <string.h>

#include "stub/support/text.h"

namespace {

constexpr uint32_t NO_DIGIT = 16;

char to_lower_case(char letter) {
    return static_cast<char>(letter | ('a' - 'A'));
}

uint32_t digit_value(char byte) {
    if (has_class(byte, CHAR_CLASS_DIGIT))
        return byte - '0';
    return has_class(byte, CHAR_CLASS_HEX) ? to_lower_case(byte) - 'a' + 10 : NO_DIGIT;
}

} // namespace

uint64_t parse_unsigned_number(const char* text, const char** end, uint32_t base) {
    const bool hex_prefix = text[0] == '0' && to_lower_case(text[1]) == 'x';
    if (base == 0)
        base = hex_prefix && digit_value(text[2]) != NO_DIGIT ? 16 : text[0] == '0' ? 8 : 10;
    if (base == 16 && hex_prefix)
        text += 2;
    uint64_t value = 0;
    for (uint32_t digit; (digit = digit_value(*text)) < base; text++)
        value = value * base + digit;
    if (end != nullptr)
        *end = text;
    return value;
}

[[gnu::used]] int32_t parse_signed_long(const char* text, const char** end, uint32_t base) {
    const bool negative = *text == '-';
    const auto magnitude = static_cast<uint32_t>(parse_unsigned_number(text + negative, end, base));
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

[[gnu::used]] uint64_t parse_size_with_suffix(const char* text, const char** end) {
    static constexpr char SUFFIXES[] = "kmgtpe";
    uint64_t size = parse_unsigned_number(text, &text, 0);
    if (const char* suffix = strchr(SUFFIXES, to_lower_case(*text))) {
        size <<= 10 * (suffix - SUFFIXES + 1);
        text++;
    }
    if (end != nullptr)
        *end = text;
    return size;
}

[[gnu::used]] list_item parse_list_integer(const char*& cursor, int32_t* value) {
    if (cursor == nullptr || *cursor == '\0')
        return LIST_NO_NUMBER;
    const char* digits = cursor + (*cursor == '-');
    const int32_t number = parse_signed_long(cursor, &cursor, 0);
    if (value != nullptr)
        *value = number;
    if (cursor == digits)
        return LIST_NO_NUMBER;
    if (*cursor != ',')
        return *cursor == '-' ? LIST_RANGE_START : LIST_LAST_NUMBER;
    cursor++;
    return LIST_MORE_FOLLOW;
}

[[gnu::used]] const char* parse_integer_list(const char* text, uint32_t capacity, int32_t* values) {
    uint32_t slot = 1;
    list_item item = LIST_MORE_FOLLOW;
    while (item >= LIST_MORE_FOLLOW && (capacity == 0 || slot < capacity)) {
        int32_t& value = values[capacity == 0 ? 0 : slot];
        item = parse_list_integer(text, &value);
        if (item != LIST_RANGE_START) {
            slot += item != LIST_NO_NUMBER;
            continue;
        }
        // The range's upper end stays in the text, to be read as the next item.
        const int32_t low = value;
        const int32_t high = parse_signed_long(++text, nullptr, 0);
        if (high < low)
            break;
        const uint32_t count = static_cast<uint32_t>(high) - low;
        for (uint32_t i = 0; i < count && slot + i < capacity; i++)
            values[slot + i] = static_cast<int32_t>(low + i);
        slot += count;
    }
    values[0] = static_cast<int32_t>(slot - 1);
    return text;
}
