// LZMA: literals and matches, their bits range-coded with probabilities that adapt as they go.
#pragma once

#include <cstdint>
#include <span>

/// The chance that the next bit is 0, in 2048ths. It is narrow so that the model fits a data cache.
using probability = uint16_t;

inline constexpr uint32_t LZMA_STATES = 12;
inline constexpr uint32_t LZMA_MAX_POSITION_BITS = 4;
inline constexpr uint32_t LZMA_POSITIONS = 1 << LZMA_MAX_POSITION_BITS;
inline constexpr uint32_t LZMA_MAX_LITERAL_BITS = 4;

/// The most input that one symbol can take: 22 modelled bits at their least likely, and 26 plain.
inline constexpr uint32_t LZMA_INPUT_OVERRUN = 20;

/// A state sums up the kinds of the last few symbols, and holds the odds for the next one's.
struct lzma_state {
    probability is_match[LZMA_POSITIONS];
    probability is_long_repeat[LZMA_POSITIONS];
    probability is_repeat;
    probability is_older_than[3];
    bool follows_match;
    lzma_state* after_literal;
    lzma_state* after_match;
    lzma_state* after_repeat;
    lzma_state* after_short_repeat;
};

struct lzma_length_model {
    probability is_not_low;
    probability is_high;
    probability low[LZMA_POSITIONS][8];
    probability middle[LZMA_POSITIONS][8];
    probability high[256];
};

struct lzma_model {
    lzma_state states[LZMA_STATES];
    lzma_length_model match_length;
    lzma_length_model repeat_length;
    probability distance_slot[4][64];
    probability distance_near[128]; ///< a tree for each slot, which starts at its least distance
    probability distance_low[16];
    /// Three trees for each context: a plain one, and one for each bit that a match can suggest.
    probability literal[3 * 0x100 << LZMA_MAX_LITERAL_BITS];
};

struct lzma_decoder {
    const uint8_t* dictionary; ///< the first byte of output that a match may copy
    uint32_t dictionary_size;
    uint32_t position_mask;
    uint32_t literal_mask;
    uint32_t literal_scale;
    lzma_state* state;
    uint32_t distances[4]; ///< of the last four matches, newest first, each less one
    lzma_model model;
};

/// Takes the byte that packs lc, lp and pb. False if LZMA2 does not allow them.
[[nodiscard]] bool lzma_set_properties(lzma_decoder& lzma, uint32_t properties);

void lzma_reset(lzma_decoder& lzma);

/// Decodes one chunk, which must use up `packed` and fill `output` exactly. Corrupt data can make
/// it read LZMA_INPUT_OVERRUN bytes behind `packed`.
[[nodiscard]] bool lzma_decode(lzma_decoder& lzma, std::span<const uint8_t> packed,
                               std::span<uint8_t> output);
