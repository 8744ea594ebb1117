// A printf-style formatter: the conversions c, d, i, o, p, s, u, x and X, with flags, width,
// precision and the lengths hh, h, l (32 bits) and ll. "%lc" and "%ls" turn UTF-16 into UTF-8;
// their precision counts bytes of output, and no unit is read once it is used up.
#pragma once

#include <cstdarg>
#include <cstdint>

/// Returns the length that the whole text needs; what does not fit is left out, and a buffer of any
/// size but 0 ends in a NUL. An unknown conversion ends the text.
int32_t format_string_va(char* buffer, uint32_t size, const char* format, va_list args);
int32_t format_string(char* buffer, uint32_t size, const char* format, ...);
