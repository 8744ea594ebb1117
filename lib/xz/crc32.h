#pragma once

#include <cstddef>
#include <cstdint>

/// Continues the CRC32 `crc`, which starts at 0, over more data.
uint32_t xz_crc32(const uint8_t* data, size_t size, uint32_t crc);
