// Nearly all of the boot's time is spent here. Nothing checks for the input's end: the caller keeps
// away from it.
#pragma once

#include <cstdint>

#include "lib/xz/lzma.h"

/// For the pieces of the one decoding loop, whose state stays in registers only if none is a call.
#define LOOP_PIECE [[gnu::always_inline]] inline

inline constexpr uint32_t PROBABILITY_BITS = 11;
inline constexpr uint32_t PROBABILITY_ONE = 1 << PROBABILITY_BITS;
inline constexpr uint32_t ADAPTATION_SHIFT = 5;

struct range_decoder {
    uint32_t range;
    uint32_t code;
    const uint8_t* in;
};

LOOP_PIECE void normalize(range_decoder& rc) {
    if (rc.range < 1 << 24) [[unlikely]] {
        rc.range <<= 8;
        rc.code = rc.code << 8 | *rc.in++;
    }
}

LOOP_PIECE bool decode_bit(range_decoder& rc, probability& model) {
    normalize(rc);
    const uint32_t chance = model;
    const uint32_t bound = (rc.range >> PROBABILITY_BITS) * chance;
    if (rc.code < bound) {
        rc.range = bound;
        model = chance + ((PROBABILITY_ONE - chance) >> ADAPTATION_SHIFT);
        return false;
    }
    rc.range -= bound;
    rc.code -= bound;
    model = chance - (chance >> ADAPTATION_SHIFT);
    return true;
}

/// Decodes a number below `size`, a power of two from 2 up, whose bits are as likely 0 as 1.
LOOP_PIECE uint32_t decode_plain_number(range_decoder& rc, uint32_t size) {
    uint32_t number = 0;
    uint32_t bit = size / 2;
    do {
        normalize(rc);
        rc.range >>= 1;
        if (rc.code >= rc.range) {
            rc.code -= rc.range;
            number += bit;
        }
        bit /= 2;
    } while (bit != 0);
    return number;
}

// A tree codes a number with a probability for each bit and each value of the bits before it. The
// format leaves their places open. Ours stands at the number so far plus the bit, so that one
// pointer is both the path and the result, and a 0 bit does not move it.

LOOP_PIECE void descend(range_decoder& rc, probability*& node, uint32_t bit) {
    probability* const next = node + bit;
    if (decode_bit(rc, *next))
        node = next;
}

/// Highest bit first, unrolled.
template <uint32_t SIZE>
LOOP_PIECE uint32_t decode_tree(range_decoder& rc, probability (&tree)[SIZE]) {
    probability* node = tree;
#pragma GCC unroll 8
    for (uint32_t bit = SIZE / 2; bit != 0; bit /= 2)
        descend(rc, node, bit);
    return node - tree;
}

/// The same in a loop, from `bit` down.
LOOP_PIECE uint32_t finish_tree(range_decoder& rc, probability* tree, probability* node,
                                uint32_t bit) {
    do
        descend(rc, node, bit);
    while ((bit /= 2) != 0);
    return node - tree;
}

/// Lowest bit first. Unrolled where `size` is a constant.
LOOP_PIECE uint32_t decode_reversed_tree(range_decoder& rc, probability* tree, uint32_t size) {
    probability* node = tree;
    if (__builtin_constant_p(size)) {
#pragma GCC unroll 4
        for (uint32_t bit = 1; bit != size; bit *= 2)
            descend(rc, node, bit);
    } else {
        for (uint32_t bit = 1; bit != size; bit *= 2)
            descend(rc, node, bit);
    }
    return node - tree;
}
