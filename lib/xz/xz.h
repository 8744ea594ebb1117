// A single-call decoder for .xz streams: LZMA2, the ARM branch filter, the checks none and CRC32.
// The calls are those of XZ Embedded, which could stand in for it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum xz_mode { XZ_SINGLE };

enum xz_ret {
    XZ_OK,
    XZ_STREAM_END, ///< the only success
    XZ_UNSUPPORTED_CHECK,
    XZ_MEM_ERROR,
    XZ_MEMLIMIT_ERROR,
    XZ_FORMAT_ERROR,  ///< not an .xz stream
    XZ_OPTIONS_ERROR, ///< a check, a filter or a header field that this decoder does not have
    XZ_DATA_ERROR,    ///< corrupt
    XZ_BUF_ERROR,     ///< the input ends too early, or the output is too small
};

struct xz_buf {
    const uint8_t* in;
    size_t in_pos;
    size_t in_size;
    uint8_t* out;
    size_t out_pos;
    size_t out_size;
};

struct xz_dec;

/// Must run before the first xz_dec_run.
void xz_crc32_init();

/// Null if the heap is too small. The output is the dictionary, so `dict_max` has no use.
xz_dec* xz_dec_init(xz_mode mode, uint32_t dict_max);

/// Decodes one whole stream; only a success moves the buffer's positions. Reads nothing past
/// `in_size`, writes nothing past `out_size` or the decoded data, and needs no alignment.
xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffer);

void xz_dec_end(xz_dec* decoder);
}
