// The .xz container: a stream header, blocks, an index of the blocks and a footer.
#include <string.h>

#include "lib/bytes.h"
#include "lib/hooks.h"
#include "lib/xz/arm_filter.h"
#include "lib/xz/buffer.h"
#include "lib/xz/crc32.h"
#include "lib/xz/lzma2.h"
#include "lib/xz/xz.h"

struct xz_dec {
    lzma_decoder lzma;
};

namespace {

constexpr size_t CRC_SIZE = 4;

struct stream_flags {
    uint8_t reserved;
    uint8_t check;
};
constexpr uint8_t CHECK_CRC32 = 1; // 0 is none

struct stream_header {
    uint8_t magic[6];
    stream_flags flags;
    uint8_t crc[CRC_SIZE];
};
constexpr uint8_t HEADER_MAGIC[] = {0xfd, '7', 'z', 'X', 'Z', 0};

struct stream_footer {
    uint8_t crc[CRC_SIZE];
    uint8_t index_words_less_one[4];
    stream_flags flags;
    uint8_t magic[2];
};

constexpr uint8_t BLOCK_HAS_TWO_FILTERS = 0x01;
constexpr uint8_t BLOCK_UNSUPPORTED_FLAGS = 0x3e; // reserved bits, and three or four filters
constexpr uint8_t BLOCK_HAS_PACKED_SIZE = 0x40;
constexpr uint8_t BLOCK_HAS_UNPACKED_SIZE = 0x80;

// A filter's ID and the size of its properties.
constexpr uint8_t ARM_FILTER[] = {0x07, 0};
constexpr uint8_t LZMA2_FILTER[] = {0x21, 1};
constexpr uint8_t LARGEST_DICTIONARY_CODE = 40;

constexpr uint8_t INDEX_INDICATOR = 0; // where a block's header size would stand

struct block_header {
    uint8_t flags;
    size_t packed_size;
    size_t unpacked_size;
    uint32_t dictionary_size;
};

/// Stands for a list of blocks of any length, so that the index can be checked without keeping one.
struct block_digest {
    size_t count;
    size_t unpadded_total;
    size_t unpacked_total;
    uint32_t crc;

    bool operator==(const block_digest&) const = default;
};

void add_block(block_digest& digest, size_t unpadded_size, size_t unpacked_size) {
    const size_t sizes[] = {unpadded_size, unpacked_size};
    digest.count++;
    digest.unpadded_total += unpadded_size;
    digest.unpacked_total += unpacked_size;
    digest.crc = xz_crc32(reinterpret_cast<const uint8_t*>(sizes), sizeof(sizes), digest.crc);
}

bool crc_matches(const uint8_t* crc, const void* data, size_t size) {
    return xz_crc32(static_cast<const uint8_t*>(data), size, 0) == read_le32(crc);
}

/// Seven bits a byte, lowest first, in the shortest form. One too large for memory cannot be right.
bool read_number(xz_buf& buffer, size_t& number) {
    number = 0;
    for (int shift = 0; shift < 32; shift += 7) {
        const uint8_t* byte = take_input(buffer, 1);
        if (byte == nullptr)
            return false;
        number |= (*byte & 0x7fu) << shift;
        if (*byte < 0x80)
            return number >> shift == *byte && (*byte != 0 || shift == 0);
    }
    return false;
}

bool read_zeros(xz_buf& buffer, size_t count) {
    const uint8_t* bytes = take_input(buffer, count);
    while (bytes != nullptr && count != 0 && bytes[count - 1] == 0)
        count--;
    return count == 0;
}

/// Reads the zeros that bring what began at `start` to a multiple of four bytes.
bool read_padding(xz_buf& buffer, size_t start) {
    return read_zeros(buffer, (start - buffer.in_pos) % 4);
}

bool read_crc_of(xz_buf& buffer, const uint8_t* data, size_t size) {
    const uint8_t* crc = take_input(buffer, CRC_SIZE);
    return crc != nullptr && crc_matches(crc, data, size);
}

/// For a field that is wrong or missing. A whole stream has at least its footer behind it.
xz_ret corrupt_or_cut(const xz_buf& buffer) {
    return input_left(buffer) < sizeof(stream_footer) ? XZ_BUF_ERROR : XZ_DATA_ERROR;
}

bool read_filter(xz_buf& fields, const uint8_t (&filter)[2]) {
    const uint8_t* bytes = take_input(fields, sizeof(filter));
    return bytes != nullptr && memcmp(bytes, filter, sizeof(filter)) == 0;
}

/// `fields` holds the rest of the header, from the filters up to its CRC.
xz_ret read_filters(xz_buf& fields, block_header& header) {
    if (header.flags & BLOCK_HAS_TWO_FILTERS && !read_filter(fields, ARM_FILTER))
        return XZ_OPTIONS_ERROR;
    if (!read_filter(fields, LZMA2_FILTER))
        return XZ_OPTIONS_ERROR;
    const uint8_t* code = take_input(fields, 1);
    if (code == nullptr)
        return XZ_DATA_ERROR;
    if (*code > LARGEST_DICTIONARY_CODE || !read_zeros(fields, input_left(fields)))
        return XZ_OPTIONS_ERROR;
    header.dictionary_size =
        *code == LARGEST_DICTIONARY_CODE ? UINT32_MAX : (2u | (*code & 1)) << (*code / 2 + 11);
    return XZ_OK;
}

xz_ret read_block_header(xz_buf& buffer, block_header& header) {
    const size_t size = buffer.in[buffer.in_pos] * size_t{4};
    const uint8_t* bytes = take_input(buffer, size + CRC_SIZE);
    if (bytes == nullptr)
        return XZ_BUF_ERROR;
    if (!crc_matches(bytes + size, bytes, size))
        return XZ_DATA_ERROR;
    header.flags = bytes[1];
    if (header.flags & BLOCK_UNSUPPORTED_FLAGS)
        return XZ_OPTIONS_ERROR;

    xz_buf fields = {bytes, 2, size, nullptr, 0, 0};
    if (header.flags & BLOCK_HAS_PACKED_SIZE && !read_number(fields, header.packed_size))
        return XZ_DATA_ERROR;
    if (header.flags & BLOCK_HAS_UNPACKED_SIZE && !read_number(fields, header.unpacked_size))
        return XZ_DATA_ERROR;
    return read_filters(fields, header);
}

xz_ret decode_block(xz_dec& decoder, xz_buf& buffer, bool has_crc, block_digest& blocks) {
    const size_t start = buffer.in_pos;
    block_header header;
    xz_ret result = read_block_header(buffer, header);
    if (result != XZ_OK)
        return result;

    const size_t packed_start = buffer.in_pos;
    uint8_t* const data = buffer.out + buffer.out_pos;
    result = lzma2_decode(decoder.lzma, buffer, header.dictionary_size);
    if (result != XZ_OK)
        return result;
    const size_t size = buffer.out + buffer.out_pos - data;
    if (header.flags & BLOCK_HAS_PACKED_SIZE && header.packed_size != buffer.in_pos - packed_start)
        return XZ_DATA_ERROR;
    if (header.flags & BLOCK_HAS_UNPACKED_SIZE && header.unpacked_size != size)
        return XZ_DATA_ERROR;
    add_block(blocks, buffer.in_pos - start + (has_crc ? CRC_SIZE : 0), size);

    // Only now: until the block's end its filtered bytes were the dictionary.
    if (header.flags & BLOCK_HAS_TWO_FILTERS)
        arm_filter_decode(data, size);
    const bool intact =
        read_padding(buffer, start) && (!has_crc || read_crc_of(buffer, data, size));
    return intact ? XZ_OK : corrupt_or_cut(buffer);
}

bool read_index(xz_buf& buffer, const block_digest& blocks) {
    const size_t start = buffer.in_pos++;
    size_t count;
    if (!read_number(buffer, count))
        return false;
    block_digest listed = {};
    while (listed.count < count) {
        size_t unpadded_size;
        size_t unpacked_size;
        if (!read_number(buffer, unpadded_size) || !read_number(buffer, unpacked_size))
            return false;
        add_block(listed, unpadded_size, unpacked_size);
    }
    return listed == blocks && read_padding(buffer, start) &&
           read_crc_of(buffer, buffer.in + start, buffer.in_pos - start);
}

xz_ret read_footer(xz_buf& buffer, const stream_flags& flags, size_t index_size) {
    auto* footer =
        reinterpret_cast<const stream_footer*>(take_input(buffer, sizeof(stream_footer)));
    if (footer == nullptr)
        return XZ_BUF_ERROR;
    const size_t covered = offsetof(stream_footer, magic) - CRC_SIZE;
    const bool intact = crc_matches(footer->crc, footer->index_words_less_one, covered) &&
                        read_le32(footer->index_words_less_one) == index_size / 4 - 1 &&
                        memcmp(&footer->flags, &flags, sizeof(flags)) == 0 &&
                        memcmp(footer->magic, "YZ", sizeof(footer->magic)) == 0;
    return intact ? XZ_STREAM_END : XZ_DATA_ERROR;
}

xz_ret check_header(const stream_header* header) {
    if (header == nullptr)
        return XZ_BUF_ERROR;
    if (memcmp(header->magic, HEADER_MAGIC, sizeof(HEADER_MAGIC)) != 0)
        return XZ_FORMAT_ERROR;
    if (!crc_matches(header->crc, &header->flags, sizeof(header->flags)))
        return XZ_DATA_ERROR;
    if (header->flags.reserved != 0 || header->flags.check > CHECK_CRC32)
        return XZ_OPTIONS_ERROR;
    return XZ_OK;
}

xz_ret decode_stream(xz_dec& decoder, xz_buf& buffer) {
    auto* header =
        reinterpret_cast<const stream_header*>(take_input(buffer, sizeof(stream_header)));
    xz_ret result = check_header(header);
    block_digest blocks = {};
    while (result == XZ_OK) {
        if (input_left(buffer) == 0)
            return XZ_BUF_ERROR;
        if (buffer.in[buffer.in_pos] == INDEX_INDICATOR)
            break;
        result = decode_block(decoder, buffer, header->flags.check == CHECK_CRC32, blocks);
    }
    if (result != XZ_OK)
        return result;
    const size_t index_start = buffer.in_pos;
    if (!read_index(buffer, blocks))
        return corrupt_or_cut(buffer);
    return read_footer(buffer, header->flags, buffer.in_pos - index_start);
}

} // namespace

xz_dec* xz_dec_init(xz_mode, uint32_t) {
    return static_cast<xz_dec*>(heap_alloc(sizeof(xz_dec)));
}

xz_ret xz_dec_run(xz_dec* decoder, xz_buf* buffer) {
    xz_buf progress = *buffer;
    const xz_ret result = decode_stream(*decoder, progress);
    if (result == XZ_STREAM_END)
        *buffer = progress;
    return result;
}

void xz_dec_end(xz_dec* decoder) {
    heap_release(decoder);
}
