// liblzma as the maker and the judge of .xz streams.
#pragma once

#include <lzma.h>

#include "lib/xz/xz.h"
#include "tests/support/data.h"

struct xz_settings {
    lzma_vli first_filter = LZMA_FILTER_ARM; ///< 0 for LZMA2 alone
    lzma_check check = LZMA_CHECK_CRC32;
    uint32_t lc = 3;
    uint32_t lp = 0;
    uint32_t pb = 2;
    uint32_t dictionary_size = MIB;
    size_t piece_size = SIZE_MAX;              ///< the data goes to the encoder in pieces,
    lzma_action after_piece = LZMA_FULL_FLUSH; ///< each a block, or with LZMA_SYNC_FLUSH a chunk
    bool sizes_in_header = false;              ///< makes one block
};

bytes xz_encode(const bytes& data, const xz_settings& settings = {});

/// Makes the CRCs of the stream's header, first block header, index and footer right again, so that
/// damage gets past them. `original` says where they are.
void repair_xz_checksums(bytes& stream, const bytes& original);

struct xz_outcome {
    xz_ret result;
    size_t consumed;
    bytes data;
};

/// Our decoder, with a heap like the image's and with an output of exactly `room` bytes.
xz_outcome xz_decode(const bytes& stream, size_t room);

/// Gives the decoder a fresh heap.
void reset_heap(uint32_t size = 64 * KIB);
