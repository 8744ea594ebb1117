/*
 * Builds .xz streams with liblzma, mends their checksums after a test has damaged them, and runs
 * them through the decoder under test. Decoding works in one fixed arena that reset_heap prepares
 * anew for each xz_decode, through the heap variables shared with the wrapper. AddressSanitizer
 * marks guard the arena's unused part.
 */
#include "tests/support/xz_streams.h"

#include <algorithm>
#include <sanitizer/asan_interface.h>

#include "lib/address.h"
#include "tests/support/host.h"
#include "wrapper/heap.h"

namespace {

void encode_in_pieces(lzma_filter* filters, const xz_settings& settings, const bytes& data,
                      bytes& out, size_t& out_size) {
    lzma_stream encoder = LZMA_STREAM_INIT;
    require(lzma_stream_encoder(&encoder, filters, settings.check) == LZMA_OK, "no encoder");
    encoder.next_in = data.data();
    encoder.next_out = out.data();
    encoder.avail_out = out.size();
    // LZMA_RUN only gets the loop started. 250 bytes in pieces of 100 go in as 100 and 100 with
    // after_piece, then 50 with LZMA_FINISH; empty data finishes at once.
    for (lzma_action action = LZMA_RUN; action != LZMA_FINISH;) {
        const size_t left = data.size() - encoder.total_in;
        encoder.avail_in = std::min(left, settings.piece_size);
        action = encoder.avail_in == left ? LZMA_FINISH : settings.after_piece;
        // LZMA_STREAM_END also reports a completed flush, so each piece must fit into the output
        // in one call.
        require(lzma_code(&encoder, action) == LZMA_STREAM_END, "cannot encode");
    }
    out_size = encoder.total_out;
    lzma_end(&encoder);
}

} // namespace

bytes xz_encode(const bytes& data, const xz_settings& settings) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.lc = settings.lc;
    options.lp = settings.lp;
    options.pb = settings.pb;
    options.dict_size = settings.dictionary_size;
    lzma_filter chain[] = {{settings.first_filter, nullptr},
                           {LZMA_FILTER_LZMA2, &options},
                           {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_filter* filters = settings.first_filter != 0 ? chain : chain + 1;

    // Incompressible data and many small blocks need spare room: 1000 bytes in pieces of 100 get
    // 2000 + 200 * 11 = 4200.
    bytes stream(2 * data.size() + 200 * (1 + data.size() / settings.piece_size));
    size_t size = 0;
    if (settings.sizes_in_header)
        require(lzma_stream_buffer_encode(filters, settings.check, nullptr, data.data(),
                                          data.size(), stream.data(), &size,
                                          stream.size()) == LZMA_OK,
                "cannot encode");
    else
        encode_in_pieces(filters, settings, data, stream, size);
    return slice(stream, 0, size);
}

void repair_xz_checksums(bytes& stream, const bytes& original) {
    // A field that reaches past the end is skipped, so shortened streams are accepted too.
    const auto repair = [&](size_t start, size_t size, size_t crc_at) {
        if (std::max(start + size, crc_at + 4) <= stream.size())
            memcpy(&stream[crc_at], le32(lzma_crc32(&stream[start], size, 0)).data(), 4);
    };
    const size_t footer = original.size() - 12;
    // The stored number is the index's size in words less one, which is just the part before its
    // CRC.
    const size_t index_size = 4 * size_t{number_at(original, footer + 4)};
    // Stored in the same way: 2 means 8 bytes and then the CRC at 20. 0 marks an index, so there
    // is no block.
    const size_t block_header_size = 4 * size_t{stream[12]};
    repair(6, 2, 8);
    if (block_header_size != 0)
        repair(12, block_header_size, 12 + block_header_size);
    repair(footer - 4 - index_size, index_size, footer - 4);
    repair(footer + 4, 6, footer);
}

void reset_heap(uint32_t size) {
    constexpr uint32_t ARENA_SIZE = MIB;
    static uint8_t* const arena = map_low_memory(0x68000000, ARENA_SIZE);
    // Must precede the memset, as the previous decoder's heap may still be poisoned.
    ASAN_UNPOISON_MEMORY_REGION(arena, size);
    ASAN_POISON_MEMORY_REGION(arena + size, ARENA_SIZE - size);
    memset(arena, 0xa5, size);
    heap_base = address_of(arena);
    heap_limit = heap_base + size;
    heap_next = 0;
    heap_live_count = 0;
}

xz_outcome xz_decode(const bytes& stream, size_t room) {
    reset_heap();
    xz_crc32_init();
    // In single-call mode the output buffer serves as the dictionary, so no size is given for one.
    xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
    require(decoder != nullptr, "the heap is too small");
    ASAN_POISON_MEMORY_REGION(pointer_to(heap_next), heap_limit - heap_next);

    // Copies of exactly the right size, so that the sanitizer sees any step over an end.
    const bytes in(stream.begin(), stream.end());
    bytes out(room);
    xz_buf buffer = {in.data(), 0, in.size(), out.data(), 0, room};
    const xz_ret result = xz_dec_run(decoder, &buffer);
    xz_dec_end(decoder);
    return {result, buffer.in_pos, slice(out, 0, buffer.out_pos)};
}
