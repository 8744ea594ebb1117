#include "lib/xz/lzma.h"

#include <algorithm>

#include "lib/address.h"
#include "lib/bytes.h"
#include "lib/xz/range_decoder.h"

namespace {

constexpr uint32_t MIN_MATCH_LENGTH = 2;
constexpr uint32_t RANGE_DECODER_START_SIZE = 5;

/// What changes with every symbol.
struct progress {
    range_decoder rc;
    lzma_state* state;
    uint8_t* out;
    uint32_t last_byte;
};

/// The format picks contexts by the low bits of the position in the dictionary. The address serves
/// as well: it only shuffles contexts that all start out alike.
LOOP_PIECE uint32_t position_of(const progress& now) {
    return address_of(now.out);
}

LOOP_PIECE ptrdiff_t match_offset(const lzma_decoder& lzma) {
    return ~ptrdiff_t{0} - static_cast<ptrdiff_t>(lzma.distances[0]);
}

LOOP_PIECE void put_byte(progress& now, uint32_t byte) {
    *now.out++ = now.last_byte = byte;
}

LOOP_PIECE uint32_t decode_literal(lzma_decoder& lzma, progress& now) {
    const uint32_t context = (position_of(now) << 8 | now.last_byte) & lzma.literal_mask;
    probability* const plain = lzma.model.literal + context * lzma.literal_scale;
    probability* node = plain;
    uint32_t bit = 0x80;
    // The byte that would have continued a match picks the tree, up to the first bit that differs.
    if (now.state->follows_match) {
        const uint32_t suggested = now.out[match_offset(lzma)];
        do {
            probability* const next = node + bit;
            const bool suggests_one = suggested & bit;
            bit /= 2;
            if (suggests_one) {
                if (!decode_bit(now.rc, next[0x200]))
                    break;
                node = next;
            } else if (decode_bit(now.rc, next[0x100])) {
                node = next;
                break;
            }
        } while (bit != 0);
        if (bit == 0)
            return node - plain;
    }
    return finish_tree(now.rc, plain, node, bit);
}

/// Returns the length less MIN_MATCH_LENGTH.
LOOP_PIECE uint32_t decode_length(range_decoder& rc, lzma_length_model& model, uint32_t position) {
    auto* trees = model.low;
    uint32_t least = 0;
    if (decode_bit(rc, model.is_not_low)) {
        if (decode_bit(rc, model.is_high))
            return 16 + finish_tree(rc, model.high, model.high, 0x80);
        trees = model.middle;
        least = 8;
    }
    return least + decode_tree(rc, trees[position]);
}

/// A slot gives the distance's two highest bits and how many follow. Returns the distance less one.
LOOP_PIECE uint32_t decode_distance(range_decoder& rc, lzma_model& model, uint32_t length) {
    const uint32_t slot = decode_tree(rc, model.distance_slot[std::min<uint32_t>(length, 3)]);
    if (slot < 4)
        return slot;
    const uint32_t size = 1 << (slot / 2 - 1);
    const uint32_t least = (2 + slot % 2) * size;
    if (least < std::size(model.distance_near))
        return least + decode_reversed_tree(rc, model.distance_near + least, size);
    constexpr uint32_t LOW_SIZE = 16;
    const uint32_t high = least + decode_plain_number(rc, size / LOW_SIZE) * LOW_SIZE;
    return high + decode_reversed_tree(rc, model.distance_low, LOW_SIZE);
}

/// Moves one of the three older distances to the front.
LOOP_PIECE void recall_distance(uint32_t (&distances)[4], progress& now) {
    uint32_t distance = distances[1];
    if (decode_bit(now.rc, now.state->is_older_than[1])) {
        distance = distances[2];
        if (decode_bit(now.rc, now.state->is_older_than[2]))
            std::swap(distance, distances[3]);
        distances[2] = distances[1];
    }
    distances[1] = distances[0];
    distances[0] = distance;
}

/// False if the distance reaches out of the dictionary.
LOOP_PIECE bool push_distance(lzma_decoder& lzma, const progress& now, uint32_t distance) {
    lzma.distances[3] = lzma.distances[2];
    lzma.distances[2] = lzma.distances[1];
    lzma.distances[1] = lzma.distances[0];
    lzma.distances[0] = distance;
    return distance < lzma.dictionary_size &&
           distance < static_cast<size_t>(now.out - lzma.dictionary);
}

/// Byte by byte, because a match may overlap what it writes, and neither end is aligned.
LOOP_PIECE void copy_match(progress& now, ptrdiff_t offset, uint32_t length) {
    const uint8_t* const end = now.out + length;
    if (length % 2 != 0)
        put_byte(now, now.out[offset]);
    do {
        put_byte(now, now.out[offset]);
        put_byte(now, now.out[offset]);
    } while (now.out != end);
}

/// A match has a new distance, or repeats one of the last four. False if it is corrupt.
LOOP_PIECE bool decode_match(lzma_decoder& lzma, progress& now, uint32_t position,
                             const uint8_t* end) {
    const bool repeat = decode_bit(now.rc, now.state->is_repeat);
    lzma_length_model* lengths = &lzma.model.match_length;
    if (repeat) {
        // The distances were checked when they were new, all but the ones that a reset leaves.
        if (now.out == lzma.dictionary)
            return false;
        if (decode_bit(now.rc, now.state->is_older_than[0])) {
            recall_distance(lzma.distances, now);
        } else if (!decode_bit(now.rc, now.state->is_long_repeat[position])) {
            now.state = now.state->after_short_repeat;
            put_byte(now, now.out[match_offset(lzma)]);
            return true;
        }
        lengths = &lzma.model.repeat_length;
    }
    now.state = repeat ? now.state->after_repeat : now.state->after_match;

    const uint32_t length = decode_length(now.rc, *lengths, position);
    if (!repeat && !push_distance(lzma, now, decode_distance(now.rc, lzma.model, length)))
        return false;
    if (MIN_MATCH_LENGTH + length > static_cast<size_t>(end - now.out))
        return false;
    copy_match(now, match_offset(lzma), MIN_MATCH_LENGTH + length);
    return true;
}

/// Decodes symbols until the output reaches `pause`. The last one may go on up to `end`.
[[gnu::noinline]] bool decode_symbols(lzma_decoder& lzma, progress& saved, const uint8_t* pause,
                                      const uint8_t* end) {
    progress now = saved;
    do {
        const uint32_t position = position_of(now) & lzma.position_mask;
        if (!decode_bit(now.rc, now.state->is_match[position])) {
            put_byte(now, decode_literal(lzma, now));
            now.state = now.state->after_literal;
        } else if (!decode_match(lzma, now, position, end)) {
            return false;
        }
    } while (now.out < pause);
    saved = now;
    return true;
}

} // namespace

[[gnu::cold]] bool lzma_set_properties(lzma_decoder& lzma, uint32_t properties) {
    const uint32_t lc = properties % 9;
    const uint32_t lp = properties / 9 % 5;
    const uint32_t pb = properties / 9 / 5;
    if (lc + lp > LZMA_MAX_LITERAL_BITS || pb > LZMA_MAX_POSITION_BITS)
        return false;
    lzma.position_mask = (1 << pb) - 1;
    // A literal's context is lp low bits of its position and lc high bits of the byte before it.
    lzma.literal_mask = (0x100 << lp) - (0x100 >> lc);
    lzma.literal_scale = 3 << lc;
    return true;
}

[[gnu::cold]] void lzma_reset(lzma_decoder& lzma) {
    using any_probability [[gnu::may_alias]] = probability;
    auto* model = reinterpret_cast<any_probability*>(&lzma.model);
    for (size_t i = 0; i < sizeof(lzma.model) / sizeof(probability); i++)
        model[i] = PROBABILITY_ONE / 2;

    lzma_state* const states = lzma.model.states;
    for (uint32_t i = 0; i < LZMA_STATES; i++) {
        static constexpr uint8_t AFTER_LITERAL[LZMA_STATES] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
        lzma_state& state = states[i];
        state.follows_match = i >= 7;
        state.after_literal = &states[AFTER_LITERAL[i]];
        state.after_match = &states[state.follows_match ? 10 : 7];
        state.after_repeat = &states[state.follows_match ? 11 : 8];
        state.after_short_repeat = &states[state.follows_match ? 11 : 9];
    }
    lzma.state = states;
    std::fill_n(lzma.distances, std::size(lzma.distances), 0);
}

bool lzma_decode(lzma_decoder& lzma, std::span<const uint8_t> packed, std::span<uint8_t> output) {
    if (packed.size() < RANGE_DECODER_START_SIZE || packed[0] != 0)
        return false;
    const uint8_t* const in_end = packed.data() + packed.size();
    const uint8_t* const end = output.data() + output.size();
    progress now = {
        .rc = {UINT32_MAX, read_be32(&packed[1]), packed.data() + RANGE_DECODER_START_SIZE},
        .state = lzma.state,
        .out = output.data(),
        .last_byte = output.data() != lzma.dictionary ? output.data()[-1] : 0u};
    // Every symbol gives a byte or more, so a bound on the output is a bound on the input as well.
    while (now.out != end) {
        const size_t safe_symbols =
            static_cast<size_t>(in_end - now.rc.in) / LZMA_INPUT_OVERRUN + 1;
        const uint8_t* pause = now.out + std::min<size_t>(safe_symbols, end - now.out);
        if (!decode_symbols(lzma, now, pause, end) || now.rc.in > in_end)
            return false;
    }
    lzma.state = now.state;
    normalize(now.rc);
    return now.rc.in == in_end && now.rc.code == 0;
}
