// What the conversions between UTF-8, inside the stub, and the firmware's UTF-16 have in common.
#pragma once

#include <cstdint>

inline constexpr char32_t FIRST_HIGH_SURROGATE = 0xd800;
inline constexpr char32_t FIRST_LOW_SURROGATE = 0xdc00;
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xfffd;
inline constexpr char32_t FIRST_PAIRED_CHARACTER = 0x10000;
inline constexpr char32_t LAST_CHARACTER = 0x10ffff;

/// Each half of a surrogate pair carries this many bits, and each UTF-8 continuation byte six.
inline constexpr uint32_t SURROGATE_BITS = 10;
inline constexpr uint32_t SURROGATE_MASK = (1 << SURROGATE_BITS) - 1;
inline constexpr uint32_t CONTINUATION_BITS = 6;
inline constexpr uint32_t CONTINUATION_MASK = (1 << CONTINUATION_BITS) - 1;
inline constexpr uint32_t CONTINUATION_MARK = 0x80;

constexpr bool is_high_surrogate(char32_t unit) {
    return (unit & ~SURROGATE_MASK) == FIRST_HIGH_SURROGATE;
}

constexpr bool is_low_surrogate(char32_t unit) {
    return (unit & ~SURROGATE_MASK) == FIRST_LOW_SURROGATE;
}

constexpr bool is_surrogate(char32_t unit) {
    return is_high_surrogate(unit) || is_low_surrogate(unit);
}

constexpr char32_t join_surrogates(char32_t high, char32_t low) {
    return FIRST_PAIRED_CHARACTER + ((high & SURROGATE_MASK) << SURROGATE_BITS) +
           (low & SURROGATE_MASK);
}

constexpr uint32_t utf8_length(char32_t character) {
    return 1 + (character >= 0x80) + (character >= 0x800) + (character >= FIRST_PAIRED_CHARACTER);
}
