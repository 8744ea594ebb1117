#include "lib/xz/crc32.h"

#include <bit>

#include "lib/bytes.h"
#include "lib/xz/xz.h"

/// The remainder of each byte value.
uint32_t crc32_lookup[256];

namespace {

constexpr uint32_t POLYNOMIAL = 0xedb88320;

/// The same with one, two and three zero bytes behind it: a word takes four independent look-ups.
uint32_t shifted_by_one[256];
uint32_t shifted_by_two[256];
uint32_t shifted_by_three[256];

uint32_t add_byte(uint32_t crc, uint8_t byte) {
    return crc32_lookup[(crc ^ byte) & 0xff] ^ crc >> 8;
}

uint32_t add_word(uint32_t crc, uint32_t word) {
    static_assert(std::endian::native == std::endian::little);
    crc ^= word;
    return shifted_by_three[crc & 0xff] ^ shifted_by_two[crc >> 8 & 0xff] ^
           shifted_by_one[crc >> 16 & 0xff] ^ crc32_lookup[crc >> 24];
}

} // namespace

[[gnu::cold]] void xz_crc32_init() {
    for (uint32_t byte = 0; byte < 256; byte++) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; bit++)
            crc = crc >> 1 ^ (crc & 1 ? POLYNOMIAL : 0);
        crc32_lookup[byte] = crc;
    }
    for (uint32_t byte = 0; byte < 256; byte++) {
        shifted_by_one[byte] = add_byte(crc32_lookup[byte], 0);
        shifted_by_two[byte] = add_byte(shifted_by_one[byte], 0);
        shifted_by_three[byte] = add_byte(shifted_by_two[byte], 0);
    }
}

uint32_t xz_crc32(const uint8_t* data, size_t size, uint32_t crc) {
    const uint8_t* const end = data + size;
    crc = ~crc;
    while (data != end && !is_word_aligned(data))
        crc = add_byte(crc, *data++);
    for (const uint8_t* words_end = data + align_down<size_t>(end - data, 4); data != words_end;
         data += 4)
        crc = add_word(crc, *reinterpret_cast<const aligned_word*>(data));
    while (data != end)
        crc = add_byte(crc, *data++);
    return ~crc;
}
