#pragma once

#include <cstdint>

#include "lib/xz/lzma.h"
#include "lib/xz/xz.h"

/// Decodes one block's LZMA2 chunks, up to and including their end marker. XZ_OK on success.
xz_ret lzma2_decode(lzma_decoder& lzma, xz_buf& buffer, uint32_t dictionary_size);
