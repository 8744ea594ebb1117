// What the parsers of the command line share: character classes and comma-separated lists.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint8_t CHAR_CLASS_UPPER = 0x01;
inline constexpr uint8_t CHAR_CLASS_LOWER = 0x02;
inline constexpr uint8_t CHAR_CLASS_DIGIT = 0x04;
inline constexpr uint8_t CHAR_CLASS_CONTROL = 0x08;
inline constexpr uint8_t CHAR_CLASS_PUNCT = 0x10;
inline constexpr uint8_t CHAR_CLASS_SPACE = 0x20;
inline constexpr uint8_t CHAR_CLASS_HEX = 0x40; ///< the letters only
inline constexpr uint8_t CHAR_CLASS_BLANK = 0x80;

/// For ISO 8859-1, and used on UTF-8 as well: there too the byte 0xa0 is white space.
extern const std::array<uint8_t, 256> character_class_table;

inline bool has_class(char byte, uint8_t classes) {
    return character_class_table[static_cast<uint8_t>(byte)] & classes;
}

char* skip_whitespace(char* text);

bool has_prefix(const char* text, const char* prefix);

/// Steps over `prefix` if the text begins with it.
bool skip_prefix(const char*& text, const char* prefix);

inline bool at_item_end(const char* position) {
    return *position == ',' || *position == '\0';
}

/// Whether the list's first item is `word`.
bool item_equals(const char* list, const char* word);

/// The list without its first item.
const char* next_item(const char* list);
