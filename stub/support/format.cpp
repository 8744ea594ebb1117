#include "stub/support/format.h"

#include <algorithm>
#include <string.h>

#include "lib/address.h"
#include "stub/support/unicode.h"

namespace {

constexpr uint32_t FORMAT_FLAG_ZERO_PAD = 0x01;
constexpr uint32_t FORMAT_FLAG_SIGNED = 0x02;
constexpr uint32_t FORMAT_FLAG_PLUS = 0x04;
constexpr uint32_t FORMAT_FLAG_SPACE = 0x08;
constexpr uint32_t FORMAT_FLAG_LEFT = 0x10;
constexpr uint32_t FORMAT_FLAG_LOWER_CASE = 0x20; // the bit that makes an ASCII letter lower case
constexpr uint32_t FORMAT_FLAG_ALTERNATE = 0x40;
constexpr uint32_t FORMAT_FLAG_WIDE = 0x80;

constexpr int32_t NO_PRECISION = -1;
constexpr uint32_t MAX_DIGITS = 22; // of 64 bits in octal

struct conversion {
    uint32_t flags;
    uint32_t width;
    int32_t precision;
    uint32_t argument_bits;
    char letter;
};

/// The position counts every byte, whether it fits or not.
struct output {
    char* buffer;
    uint32_t size;
    uint32_t position;
};

void put(output& out, char byte) {
    if (out.position < out.size)
        out.buffer[out.position] = byte;
    out.position++;
}

void put_bytes(output& out, const char* bytes, uint32_t count) {
    while (count-- != 0)
        put(out, *bytes++);
}

/// Fills up from `length` to `width`.
void pad(output& out, char filler, uint32_t length, uint32_t width) {
    for (; length < width; length++)
        put(out, filler);
}

/// A sequence that would be cut ends the text in front of it.
void put_utf8(output& out, char32_t character) {
    const uint32_t length = utf8_length(character);
    if (length == 1) {
        put(out, static_cast<char>(character));
    } else if (out.position + length >= out.size) {
        put(out, '\0');
        out.position += length - 1;
    } else {
        uint32_t mark = 0xff00 >> length;
        for (uint32_t left = length; left-- != 0; mark = CONTINUATION_MARK) {
            const uint32_t bits = character >> CONTINUATION_BITS * left & CONTINUATION_MASK;
            put(out, static_cast<char>(mark | bits));
        }
    }
}

/// Writes whole characters of at most `room` bytes in all. The text need not end behind them.
void put_utf16(output& out, const char16_t* text, uint32_t room) {
    while (room != 0 && *text != 0) {
        char32_t character = *text++;
        if (is_high_surrogate(character)) {
            if (room < utf8_length(FIRST_PAIRED_CHARACTER))
                return;
            if (is_low_surrogate(*text))
                character = join_surrogates(character, *text++);
        }
        if (is_surrogate(character))
            character = REPLACEMENT_CHARACTER;
        if (utf8_length(character) > room)
            return;
        room -= utf8_length(character);
        put_utf8(out, character);
    }
}

/// Writes `limit` bytes, or with FORMAT_FLAG_WIDE as much UTF-16 text as gives no more than that.
void put_text(output& out, const conversion& spec, const void* text, uint32_t limit) {
    const auto put_unpadded = [&](output& to) {
        if (spec.flags & FORMAT_FLAG_WIDE)
            put_utf16(to, static_cast<const char16_t*>(text), limit);
        else
            put_bytes(to, static_cast<const char*>(text), limit);
    };
    output measured = {};
    put_unpadded(measured);
    if (!(spec.flags & FORMAT_FLAG_LEFT))
        pad(out, ' ', measured.position, spec.width);
    put_unpadded(out);
    if (spec.flags & FORMAT_FLAG_LEFT)
        pad(out, ' ', measured.position, spec.width);
}

uint32_t byte_limit(const conversion& spec) {
    return spec.precision < 0 ? INT32_MAX : spec.precision;
}

void format_character(output& out, const conversion& spec, va_list& args) {
    const char16_t units[] = {static_cast<char16_t>(va_arg(args, int)), 0};
    const char byte = static_cast<char>(units[0]);
    if (spec.flags & FORMAT_FLAG_WIDE)
        put_text(out, spec, units, byte_limit(spec));
    else
        put_text(out, spec, &byte, 1);
}

void format_text(output& out, conversion& spec, va_list& args) {
    const void* text = va_arg(args, const void*);
    uint32_t limit = byte_limit(spec);
    if (text == nullptr) {
        text = limit >= sizeof("(null)") - 1 ? "(null)" : "";
        spec.flags &= ~FORMAT_FLAG_WIDE;
    }
    if (!(spec.flags & FORMAT_FLAG_WIDE))
        limit = strnlen(static_cast<const char*>(text), limit);
    put_text(out, spec, text, limit);
}

/// Writes a value below 10000 in front of `end`.
void emit_four_decimal_digits(char* end, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        const uint32_t tenth = value * 0xccd >> 15; // exact below 16389
        *--end = static_cast<char>('0' + value - 10 * tenth);
        value = tenth;
    }
}

/// Returns value / 10000.
uint32_t emit_low_four_decimal_digits(char* end, uint32_t value) {
    const uint32_t carry = uint64_t{value} * 0x346dc5d7 >> 43; // exact below 1,128,869,999
    emit_four_decimal_digits(end, value - 10000 * carry);
    return carry;
}

/// Multiplies the value's 16-bit pieces out in base 10000, which needs no division.
char* emit_decimal(char* end, uint64_t value) {
    // A row for each place, lowest first: its digit in 1, 2^16, 2^32 and 2^48.
    static constexpr uint16_t WEIGHTS[4][4] = {
        {1, 5536, 7296, 656}, {0, 6, 9496, 7671}, {0, 0, 42, 4749}, {0, 0, 0, 281}};
    char* first = end;
    uint32_t sum = 0;
    for (const auto& place : WEIGHTS) {
        uint64_t pieces = value;
        for (const uint32_t weight : place) {
            sum += weight * static_cast<uint16_t>(pieces);
            pieces >>= 16;
        }
        sum = emit_low_four_decimal_digits(first, sum);
        first -= 4;
    }
    emit_four_decimal_digits(first, sum);
    first -= 4;
    while (first != end && *first == '0')
        first++;
    return first;
}

/// Writes the digits in front of `end`, none for 0, and returns the first.
char* emit_digits(char* end, uint64_t value, const conversion& spec, uint32_t base) {
    if (base == 10)
        return emit_decimal(end, value);
    for (; value != 0; value = base == 8 ? value >> 3 : value >> 4) {
        const char digit = "0123456789ABCDEF"[value & (base - 1)];
        *--end = static_cast<char>(digit | (spec.flags & FORMAT_FLAG_LOWER_CASE));
    }
    return end;
}

/// The argument, extended to 64 bits.
uint64_t take_integer(const conversion& spec, va_list& args) {
    if (spec.letter == 'p')
        return address_of(va_arg(args, const void*));
    if (spec.argument_bits == 64)
        return va_arg(args, uint64_t);
    const uint32_t unused_bits = 32 - spec.argument_bits;
    const uint32_t at_top = va_arg(args, uint32_t) << unused_bits;
    if (spec.flags & FORMAT_FLAG_SIGNED)
        return int64_t{static_cast<int32_t>(at_top) >> unused_bits};
    return at_top >> unused_bits;
}

/// Leaves the magnitude in `value`.
const char* take_sign(uint32_t flags, uint64_t& value) {
    if (!(flags & FORMAT_FLAG_SIGNED))
        return "";
    if (static_cast<int64_t>(value) < 0) {
        value = -value;
        return "-";
    }
    return flags & FORMAT_FLAG_PLUS ? "+" : flags & FORMAT_FLAG_SPACE ? " " : "";
}

void format_integer(output& out, const conversion& spec, uint32_t base, va_list& args) {
    uint64_t value = take_integer(spec, args);
    const char* prefix = take_sign(spec.flags, value);
    char area[MAX_DIGITS];
    const char* digits = emit_digits(area + MAX_DIGITS, value, spec, base);
    const uint32_t digit_count = area + MAX_DIGITS - digits;

    uint32_t field = std::max<uint32_t>(spec.precision < 0 ? 1 : spec.precision, digit_count);
    if (spec.flags & FORMAT_FLAG_ALTERNATE) {
        if (base == 8 && field == digit_count)
            field++;
        if (base == 16 && field != 0)
            prefix = spec.flags & FORMAT_FLAG_LOWER_CASE ? "0x" : "0X";
    }
    const uint32_t prefix_length = strlen(prefix);

    if (!(spec.flags & (FORMAT_FLAG_LEFT | FORMAT_FLAG_ZERO_PAD)))
        pad(out, ' ', prefix_length + field, spec.width);
    put_bytes(out, prefix, prefix_length);
    if (spec.flags & FORMAT_FLAG_ZERO_PAD)
        pad(out, '0', prefix_length + field, spec.width);
    pad(out, '0', digit_count, field);
    put_bytes(out, digits, digit_count);
    if (spec.flags & FORMAT_FLAG_LEFT)
        pad(out, ' ', prefix_length + field, spec.width);
}

/// False if there is no such conversion.
bool format_argument(output& out, conversion& spec, va_list& args) {
    uint32_t base = 16;
    switch (spec.letter) {
    case 'c':
        format_character(out, spec, args);
        return true;
    case 's':
        format_text(out, spec, args);
        return true;
    case 'd':
    case 'i':
        spec.flags |= FORMAT_FLAG_SIGNED;
        [[fallthrough]];
    case 'u':
        base = 10;
        break;
    case 'o':
        base = 8;
        break;
    case 'p':
        if (spec.precision < 0)
            spec.precision = 2 * sizeof(uint32_t);
        [[fallthrough]];
    case 'x':
        spec.flags |= FORMAT_FLAG_LOWER_CASE;
        break;
    case 'X':
        break;
    default:
        return false;
    }
    format_integer(out, spec, base, args);
    return true;
}

/// Steps over `wanted` if it comes next.
bool accept(const char*& cursor, char wanted) {
    if (*cursor != wanted)
        return false;
    cursor++;
    return true;
}

uint32_t read_flags(const char*& cursor) {
    static constexpr char LETTERS[] = {'-', '+', ' ', '#', '0'};
    static constexpr uint8_t FLAGS[] = {FORMAT_FLAG_LEFT, FORMAT_FLAG_PLUS, FORMAT_FLAG_SPACE,
                                        FORMAT_FLAG_ALTERNATE, FORMAT_FLAG_ZERO_PAD};
    uint32_t flags = 0;
    for (; const void* letter = memchr(LETTERS, *cursor, sizeof(LETTERS)); cursor++)
        flags |= FLAGS[static_cast<const char*>(letter) - LETTERS];
    return flags;
}

int32_t read_format_number(const char*& cursor, va_list& args) {
    if (accept(cursor, '*'))
        return va_arg(args, int);
    uint32_t number = 0;
    while (*cursor >= '0' && *cursor <= '9')
        number = number * 10 + (*cursor++ - '0');
    return static_cast<int32_t>(number);
}

/// Reads from behind the '%' to behind the conversion's letter.
conversion read_conversion(const char*& cursor, va_list& args) {
    conversion spec = {read_flags(cursor), 0, NO_PRECISION, 32, 0};
    spec.width = read_format_number(cursor, args);
    if (static_cast<int32_t>(spec.width) < 0) {
        spec.width = -spec.width;
        spec.flags |= FORMAT_FLAG_LEFT;
    }
    if (accept(cursor, '.'))
        spec.precision = read_format_number(cursor, args);
    if (spec.flags & FORMAT_FLAG_LEFT || spec.precision >= 0)
        spec.flags &= ~FORMAT_FLAG_ZERO_PAD;

    if (accept(cursor, 'h')) {
        spec.argument_bits = accept(cursor, 'h') ? 8 : 16;
    } else if (accept(cursor, 'l')) {
        if (accept(cursor, 'l'))
            spec.argument_bits = 64;
        else
            spec.flags |= FORMAT_FLAG_WIDE;
    }
    spec.letter = *cursor++;
    return spec;
}

} // namespace

int32_t format_string_va(char* buffer, uint32_t size, const char* format, va_list args) {
    output out = {buffer, size, 0};
    va_list rest;
    va_copy(rest, args);
    while (const char byte = *format++) {
        if (byte != '%' || accept(format, '%')) {
            put(out, byte);
            continue;
        }
        conversion spec = read_conversion(format, rest);
        if (!format_argument(out, spec, rest))
            break;
    }
    va_end(rest);
    if (size != 0)
        buffer[std::min(out.position, size - 1)] = '\0';
    return static_cast<int32_t>(out.position);
}

int32_t format_string(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t length = format_string_va(buffer, size, format, args);
    va_end(args);
    return length;
}
