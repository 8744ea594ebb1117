#include "lib/bytes.h"

uint32_t read_le32(const uint8_t* bytes) {
    return read_le16(bytes) | read_le16(bytes + 2) << 16;
}

uint32_t read_be32(const uint8_t* bytes) {
    return __builtin_bswap32(read_le32(bytes));
}
