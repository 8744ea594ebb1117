#include "stub/support/text.h"

#include <initializer_list>
#include <string.h>

namespace {

consteval std::array<uint8_t, 256> classify_characters() {
    struct range {
        int first;
        int last;
    };
    std::array<uint8_t, 256> table = {};
    const auto mark = [&](uint8_t character_class, std::initializer_list<range> ranges) {
        for (const range& bytes : ranges) {
            for (int byte = bytes.first; byte <= bytes.last; byte++)
                table[byte] |= character_class;
        }
    };
    mark(CHAR_CLASS_UPPER, {{'A', 'Z'}, {0xc0, 0xd6}, {0xd8, 0xde}});
    mark(CHAR_CLASS_LOWER, {{'a', 'z'}, {0xdf, 0xf6}, {0xf8, 0xff}});
    mark(CHAR_CLASS_DIGIT, {{'0', '9'}});
    mark(CHAR_CLASS_CONTROL, {{0x00, 0x1f}, {0x7f, 0x7f}});
    mark(CHAR_CLASS_PUNCT, {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}});
    mark(CHAR_CLASS_PUNCT, {{0xa1, 0xbf}, {0xd7, 0xd7}, {0xf7, 0xf7}});
    mark(CHAR_CLASS_SPACE, {{'\t', '\r'}, {' ', ' '}, {0xa0, 0xa0}});
    mark(CHAR_CLASS_HEX, {{'A', 'F'}, {'a', 'f'}});
    mark(CHAR_CLASS_BLANK, {{' ', ' '}, {0xa0, 0xa0}});
    return table;
}

} // namespace

constexpr std::array<uint8_t, 256> character_class_table = classify_characters();

char* skip_whitespace(char* text) {
    while (has_class(*text, CHAR_CLASS_SPACE))
        text++;
    return text;
}

bool has_prefix(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool skip_prefix(const char*& text, const char* prefix) {
    if (!has_prefix(text, prefix))
        return false;
    text += strlen(prefix);
    return true;
}

bool item_equals(const char* list, const char* word) {
    return skip_prefix(list, word) && at_item_end(list);
}

const char* next_item(const char* list) {
    while (!at_item_end(list))
        list++;
    return *list == ',' ? list + 1 : list;
}
