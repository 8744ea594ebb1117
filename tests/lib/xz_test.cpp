/*
 * Checks the XZ decoder at three levels: whole streams through xz_decode, single LZMA2 chunks
 * through lzma2_decode, and the wrapper's call with its error messages. Good streams come from
 * liblzma's encoder and must decode to the data they were made from. Bad ones are cut, flipped or
 * written by hand, and the tests for the messages renew the checksums after the damage so that
 * deeper checks get their turn.
 */
#include <gtest/gtest.h>

#include "lib/xz/lzma2.h"
#include "tests/support/xz_streams.h"
#include "wrapper/heap.h"
#include "wrapper/xz_unpack.h"

namespace {

TEST(Xz, DecodesWhatLiblzmaEncodes) {
    const bytes code = code_like(150'001);
    const bytes mixed = code_like(70'000) + noise(200'000) + code_like(50'000);
    // Some rows depend on their sizes. Pieces of 10'001 bytes start one byte further from word
    // alignment each time, which matters to the ARM filter. Cutting 5000 bytes into pieces of 33
    // makes 152 blocks, and a count above 127 takes two bytes in the index. The last row but two
    // holds a single word that the ARM filter takes for a branch with link.
    const struct {
        const char* name;
        bytes data;
        xz_settings settings;
    } cases[] = {
        {"as the packer does it", code, {}},
        {"no filter, no check", code, {.first_filter = 0, .check = LZMA_CHECK_NONE}},
        {"no contexts", code, {.lc = 0, .lp = 0, .pb = 0}},
        {"largest lc and pb", code, {.lc = 4, .lp = 0, .pb = 4}},
        {"largest lp", code, {.lc = 0, .lp = 4, .pb = 1}},
        {"lc and lp", code, {.lc = 2, .lp = 2}},
        {"smallest dictionary", code, {.dictionary_size = 4096}},
        {"a match 7 MiB back",
         noise(1000) + bytes(size_t{7} * MIB) + noise(1000),
         {.dictionary_size = 8 * MIB}},
        {"stored chunks between coded ones", mixed, {}},
        {"a stored chunk first", noise(100'000) + code, {}},
        {"blocks at every alignment", code, {.lc = 1, .lp = 3, .piece_size = 10'001}},
        {"more than 127 blocks", code_like(5000), {.dictionary_size = 4096, .piece_size = 33}},
        {"short chunks",
         code,
         {.first_filter = 0, .piece_size = 999, .after_piece = LZMA_SYNC_FLUSH}},
        {"chunks of the largest size", bytes(5 * MIB), {}},
        {"sizes in the block header", code, {.sizes_in_header = true}},
        {"a call in the last word", bytes{1, 2, 3, 0xeb}, {}},
        {"one byte", {7}, {}},
        {"no block", {}, {}},
    };
    for (const auto& [name, data, settings] : cases) {
        const bytes stream = xz_encode(data, settings);
        // The size word behind the stream stands for whatever follows it in an image: the decoder
        // must stop before it. The output has exactly the room that the data needs.
        const xz_outcome outcome = xz_decode(stream + le32(data.size()), data.size());
        EXPECT_EQ(outcome.result, XZ_STREAM_END) << name;
        EXPECT_EQ(outcome.consumed, stream.size()) << name;
        EXPECT_TRUE(outcome.data == data) << name;
    }
}

// A cut must be reported as missing input, since everything up to it is good. For a flipped bit
// any refusal will do, because the kind depends on the field that is hit.
TEST(Xz, RefusesEveryCutAndEveryFlippedBit) {
    const bytes data = code_like(300);
    const bytes stream = xz_encode(data);
    for (size_t size = 0; size < stream.size(); size++)
        EXPECT_EQ(xz_decode(slice(stream, 0, size), data.size()).result, XZ_BUF_ERROR) << size;
    for (size_t bit = 0; bit < 8 * stream.size(); bit++) {
        bytes damaged = stream;
        // The shift count is bit % 8, so bit 13 flips 0x20 in byte 1.
        damaged[bit / 8] ^= 1 << bit % 8;
        EXPECT_NE(xz_decode(damaged, data.size()).result, XZ_STREAM_END) << "bit " << bit;
    }
}

TEST(Xz, StopsAtTheEndOfTooSmallAnOutput) {
    // One byte too few, once for data that packs well and once for noise.
    for (const bytes& data : {code_like(5000), noise(5000)})
        EXPECT_EQ(xz_decode(xz_encode(data), data.size() - 1).result, XZ_BUF_ERROR);
}

// Chunks by hand, where no index or check can be what refuses them.
TEST(Lzma2, RefusesChunksThatWouldOtherwiseDecode) {
    // LZMA2 stores sizes less one, so these fields announce 1 byte of output from 6 bytes of
    // input, the length of the literal below.
    const std::string sizes = "0000 0005 ";
    const std::string literal = "00 30 7f fc 00 00 ";
    // A zero byte ends the chunks; the zeros behind it are the LZMA_INPUT_OVERRUN bytes. Each byte
    // takes two digits.
    const std::string end(2 * (1 + LZMA_INPUT_OVERRUN), '0');
    // A coded chunk, then a stored one whose control byte 01 resets the dictionary. After that,
    // new properties are due: the next chunk passes with c0, which brings them, and fails with a0,
    // which does not.
    const std::string start = "e0" + sizes + "5d" + literal + "01 0000 00 ";
    const std::tuple<const char*, std::string, xz_ret> cases[] = {
        {"properties after a new dictionary", start + "c0" + sizes + "5d" + literal + end, XZ_OK},
        {"none after a new dictionary", start + "a0" + sizes + literal + end, XZ_DATA_ERROR},
        {"pb of 5", "e0" + sizes + "e1" + literal + end, XZ_DATA_ERROR},
        {"a short repeat of nothing", "e0 0000 0004 5d 00 bf ff fc 00" + end, XZ_DATA_ERROR},
        {"symbols that run off the input", "e0 000f 0004 5d 00 30 7f fc 00", XZ_BUF_ERROR},
    };
    for (const auto& [name, chunks, result] : cases) {
        const bytes grown = from_hex(chunks);
        // The copy is allocated at its exact size, without the spare capacity that a grown vector
        // can have, so reading past the input leaves the allocation.
        const bytes in(grown.begin(), grown.end());
        bytes out(16);
        xz_buf buffer = {in.data(), 0, in.size(), out.data(), 0, out.size()};
        EXPECT_EQ(lzma2_decode(*std::make_unique<lzma_decoder>(), buffer, 4096), result) << name;
    }
}

// The callback in unpack captures nothing and therefore needs a variable outside the function to
// collect its text.
std::string complaint;

/// What the wrapper would halt with.
std::string unpack(const bytes& stream, uint32_t size, uint32_t heap_size = 64 * KIB) {
    reset_heap(heap_size);
    complaint.clear();
    bytes out(size);
    const int result =
        xz_single_call_unpack(stream.data(), stream.size(), out.data(), size, [](auto text) {
            complaint += text;
            // By the time an error is reported, everything taken from the heap must have been
            // given back.
            EXPECT_EQ(heap_live_count, 0);
        });
    // Ties the two signs of failure together: -1 comes with a message, and 0 without one.
    EXPECT_EQ(result, complaint.empty() ? 0 : -1);
    return complaint;
}

const std::string CORRUPT = "XZ-compressed data is corrupt";
const std::string UNSUPPORTED =
    "Input was encoded with settings that are not supported by this XZ decoder";

TEST(XzUnpack, NamesEachKindOfDamageBehindValidChecksums) {
    // 12: the block header, 24: the first chunk; from the end -12: the footer, -24: the index.
    const bytes data = code_like(20'000);
    const bytes stream = xz_encode(data);
    // A flip is chosen to turn one good value into a particular bad one. 0x5d ^ 0x6f changes the
    // properties byte from lc 3, lp 0, pb 2 to lc 3, lp 2, pb 2, whose lc + lp of 5 is over the
    // limit of 4. Flipping 0x20 in the control byte 0xe0 gives 0xc0, a chunk that resets no
    // dictionary. The first row flips nothing and shows that the undamaged stream passes.
    const struct {
        const char* name;
        int offset;
        uint8_t flip;
        std::string message;
    } cases[] = {
        {"nothing", 0, 0, ""},
        {"magic", 1, 1, "Input is not in the XZ format (wrong magic bytes)"},
        {"reserved stream flag", 6, 1, UNSUPPORTED},
        {"reserved block flag", 13, 0x04, UNSUPPORTED},
        {"three filters", 13, 0x03, UNSUPPORTED},
        {"last filter not LZMA2", 16, 1, UNSUPPORTED},
        {"dictionary code", 18, 0x20, UNSUPPORTED},
        {"block header padding", 19, 1, UNSUPPORTED},
        {"dictionary smaller than a distance", 18, 0x10, CORRUPT},
        {"no dictionary reset", 24, 0x20, CORRUPT},
        {"unknown kind of chunk", 24, 0x80, CORRUPT},
        {"chunk's size", 26, 1, CORRUPT},
        {"chunk's packed size", 28, 1, CORRUPT},
        {"lc + lp too large", 29, 0x5d ^ 0x6f, CORRUPT},
        {"range coder's first byte", 30, 1, CORRUPT},
        {"a repeat as the first symbol", 31, 0xf0, CORRUPT},
        {"data's CRC", -25, 1, CORRUPT},
        {"index's count", -23, 1, CORRUPT},
        {"index's packed size", -22, 1, CORRUPT},
        {"index's unpacked size", -20, 1, CORRUPT},
        {"index's padding", -17, 1, CORRUPT},
        {"footer's index size", -8, 1, CORRUPT},
        {"footer's flags", -3, 1, CORRUPT},
    };
    for (const auto& [name, offset, flip, message] : cases) {
        bytes damaged = stream;
        // A negative offset counts from the end; the unsigned sum wraps to size - 25 for -25.
        damaged[offset >= 0 ? offset : damaged.size() + offset] ^= flip;
        // Without this, a checksum could refuse the stream before the check that the row names is
        // reached.
        repair_xz_checksums(damaged, stream);
        EXPECT_EQ(unpack(damaged, data.size()), message) << name;
    }
}

TEST(XzUnpack, NamesWhatElseItCannotDecode) {
    const bytes data = code_like(1000);
    EXPECT_EQ(unpack(xz_encode(data, {.check = LZMA_CHECK_CRC64}), data.size()), UNSUPPORTED);
    EXPECT_EQ(unpack(xz_encode(data, {.first_filter = LZMA_FILTER_ARMTHUMB}), data.size()),
              UNSUPPORTED);
    // Missing input, which the decoder itself reports as XZ_BUF_ERROR, reaches the user as corrupt
    // data.
    EXPECT_EQ(unpack(slice(xz_encode(data), 0, 100), data.size()), CORRUPT);
    // 16 KiB of heap are too little, whereas the default of 64 KiB serves the other calls.
    EXPECT_EQ(unpack(xz_encode(data), data.size(), 16 * KIB), "XZ decompressor ran out of memory");

    const bytes sized = xz_encode(data, {.sizes_in_header = true});
    // The sizes follow the flags at 13. Byte 14 begins the packed size and byte 16 belongs to the
    // unpacked size, which needs two bytes for 1000.
    for (const size_t size_field : {14, 16}) {
        bytes damaged = sized;
        damaged[size_field] ^= 1;
        repair_xz_checksums(damaged, sized);
        EXPECT_EQ(unpack(damaged, data.size()), CORRUPT) << size_field;
    }
}

} // namespace
