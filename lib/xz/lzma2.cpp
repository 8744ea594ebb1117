// LZMA2 cuts the data into chunks, each stored or LZMA-coded, and says what to reset before each.
#include "lib/xz/lzma2.h"

#include <string.h>

#include "lib/bytes.h"
#include "lib/xz/buffer.h"

namespace {

// A chunk's first byte. Each kind of coded chunk also resets what the kinds before it do.
constexpr uint8_t CONTROL_END = 0x00;
constexpr uint8_t CONTROL_STORED_NEW_DICTIONARY = 0x01;
constexpr uint8_t CONTROL_STORED = 0x02;
constexpr uint8_t CONTROL_CODED = 0x80;
constexpr uint8_t CONTROL_CODED_NEW_STATE = 0xa0;
constexpr uint8_t CONTROL_CODED_NEW_PROPERTIES = 0xc0;
constexpr uint8_t CONTROL_CODED_NEW_DICTIONARY = 0xe0;
constexpr uint8_t CONTROL_SIZE_BITS = 0x1f;

xz_ret copy_stored_chunk(xz_buf& buffer) {
    const uint8_t* header = take_input(buffer, 2);
    if (header == nullptr)
        return XZ_BUF_ERROR;
    const uint32_t size = read_be16(header) + 1;
    const uint8_t* data = take_input(buffer, size);
    if (data == nullptr || size > output_left(buffer))
        return XZ_BUF_ERROR;
    memcpy(buffer.out + buffer.out_pos, data, size);
    buffer.out_pos += size;
    return XZ_OK;
}

xz_ret decode_coded_chunk(lzma_decoder& lzma, xz_buf& buffer, uint8_t control) {
    const bool has_properties = control >= CONTROL_CODED_NEW_PROPERTIES;
    const uint8_t* header = take_input(buffer, has_properties ? 5 : 4);
    if (header == nullptr)
        return XZ_BUF_ERROR;
    if (has_properties && !lzma_set_properties(lzma, header[4]))
        return XZ_DATA_ERROR;
    if (control >= CONTROL_CODED_NEW_STATE)
        lzma_reset(lzma);

    const uint32_t size = ((control & CONTROL_SIZE_BITS) << 16) + read_be16(header) + 1;
    const uint32_t packed_size = read_be16(header + 2) + 1;
    const uint8_t* packed = take_input(buffer, packed_size);
    // The end marker, the index and the footer are longer than the overrun in every whole stream.
    if (packed == nullptr || input_left(buffer) < LZMA_INPUT_OVERRUN || size > output_left(buffer))
        return XZ_BUF_ERROR;
    if (!lzma_decode(lzma, {packed, packed_size}, {buffer.out + buffer.out_pos, size}))
        return XZ_DATA_ERROR;
    buffer.out_pos += size;
    return XZ_OK;
}

} // namespace

xz_ret lzma2_decode(lzma_decoder& lzma, xz_buf& buffer, uint32_t dictionary_size) {
    lzma.dictionary_size = dictionary_size;
    // A block starts with a new dictionary, and each new dictionary needs new properties.
    uint8_t least_coded_control = CONTROL_CODED_NEW_DICTIONARY;
    xz_ret result = XZ_OK;
    while (result == XZ_OK) {
        const uint8_t* control = take_input(buffer, 1);
        if (control == nullptr)
            return XZ_BUF_ERROR;
        if (*control == CONTROL_END)
            break;
        if (*control == CONTROL_STORED_NEW_DICTIONARY || *control >= CONTROL_CODED_NEW_DICTIONARY) {
            lzma.dictionary = buffer.out + buffer.out_pos;
            least_coded_control = CONTROL_CODED_NEW_PROPERTIES;
        }
        if (*control >= least_coded_control) {
            result = decode_coded_chunk(lzma, buffer, *control);
            least_coded_control = CONTROL_CODED;
        } else if (*control <= CONTROL_STORED &&
                   least_coded_control != CONTROL_CODED_NEW_DICTIONARY) {
            result = copy_stored_chunk(buffer);
        } else {
            result = XZ_DATA_ERROR;
        }
    }
    return result;
}
