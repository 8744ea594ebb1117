#include "lib/xz/arm_filter.h"

#include "lib/bytes.h"

namespace {

constexpr uint8_t BL_OPCODE = 0xeb;
constexpr uint32_t PC_AHEAD = 8;

[[gnu::always_inline]] inline void restore_if_call(const uint8_t* block, uint8_t* word) {
    if (word[3] == BL_OPCODE) [[unlikely]] {
        const uint32_t target = read_le16(word) | word[2] << 16;
        const uint32_t distance = target - (static_cast<uint32_t>(word - block) + PC_AHEAD) / 4;
        word[0] = distance;
        word[1] = distance >> 8;
        word[2] = distance >> 16;
    }
}

} // namespace

// One byte is all that most words need, so a block may start at any alignment.
void arm_filter_decode(uint8_t* block, size_t size) {
    uint8_t* word = block;
    for (const uint8_t* end = block + align_down(size, 8); word != end; word += 8) {
        restore_if_call(block, word);
        restore_if_call(block, word + 4);
    }
    if (size % 8 >= 4)
        restore_if_call(block, word);
}
