// Numbers at any alignment, and whole words where the alignment is known. Parts of the image run
// from memory in which an unaligned access faults.
#pragma once

#include <cstdint>

#include "lib/address.h"

inline uint32_t read_le16(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8;
}

inline uint32_t read_be16(const uint8_t* bytes) {
    return bytes[0] << 8 | bytes[1];
}

uint32_t read_le32(const uint8_t* bytes);
uint32_t read_be32(const uint8_t* bytes);

/// Four aligned bytes of any object.
using aligned_word [[gnu::may_alias]] = uint32_t;

inline bool is_word_aligned(const void* pointer) {
    return address_of(pointer) % sizeof(aligned_word) == 0;
}
