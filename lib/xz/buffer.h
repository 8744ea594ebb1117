// Reading from an xz_buf.
#pragma once

#include "lib/xz/xz.h"

inline size_t input_left(const xz_buf& buffer) {
    return buffer.in_size - buffer.in_pos;
}

inline size_t output_left(const xz_buf& buffer) {
    return buffer.out_size - buffer.out_pos;
}

/// The next `size` bytes of input, or null if there are fewer.
inline const uint8_t* take_input(xz_buf& buffer, size_t size) {
    if (size > input_left(buffer))
        return nullptr;
    buffer.in_pos += size;
    return buffer.in + (buffer.in_pos - size);
}
