// The division helpers and the string routines, as the ARM code that ships.
#include <gtest/gtest.h>

#include "tests/support/traced_cpu.h"

namespace {

// Tries the 13 values against each other, leaving out divisors of 0. They crowd around 0 and the
// sign bit, where signed and unsigned division part ways.
TEST(Division, AgreesWithTheHost) {
    traced_cpu cpu;
    const uint32_t values[] = {0,          1,          2,          3,          7,
                               48,         1000003,    0x7fffffff, 0x80000000, 0x80000001,
                               0xdeadbeef, 0xfffffff9, 0xffffffff};
    for (const uint32_t a : values) {
        for (const uint32_t b : values) {
            if (b == 0)
                continue;
            SCOPED_TRACE(hex(a) + " / " + hex(b));
            EXPECT_EQ(cpu.call("__aeabi_uidiv", {a, b}), a / b);
            EXPECT_EQ(cpu.call("__aeabi_uidivmod", {a, b}), a / b);
            // The EABI's divmod helpers return the quotient in r0 and the remainder in r1, so r1
            // has to be read before the next call.
            EXPECT_EQ(cpu.get(1), a % b);
            // In 64 bits the host can divide 0x80000000 by -1, which overflows an int32_t. The
            // quotient 2^31 is then cut to 0x80000000, the value expected of the helper.
            const int64_t signed_a = static_cast<int32_t>(a);
            const int64_t signed_b = static_cast<int32_t>(b);
            EXPECT_EQ(cpu.call("__aeabi_idiv", {a, b}), static_cast<uint32_t>(signed_a / signed_b));
            EXPECT_EQ(cpu.call("__aeabi_idivmod", {a, b}),
                      static_cast<uint32_t>(signed_a / signed_b));
            EXPECT_EQ(cpu.get(1), static_cast<uint32_t>(signed_a % signed_b));
        }
    }
}

constexpr uint32_t AREA = 0x50000000;

// Sizes stay below 23 and offsets below 10, so memmove keeps within the first 32 bytes, and memcpy
// reads from there and writes behind them without overlap. The 64 bytes are compared whole, which
// also catches writes outside a target.
TEST(Strings, CopyAndFillAtEveryAlignmentAndOverlap) {
    traced_cpu cpu;
    const bytes before = noise(64);
    for (uint32_t to = 0; to < 10; to++) {
        for (uint32_t from = 0; from < 10; from++) {
            // Gives overlaps in both directions: to 1 and from 5 move 15 bytes down, to 4 and from
            // 1 move 18 bytes up.
            const uint32_t size = (to * 10 + from) % 23;
            bytes expected = before;
            memmove(&expected[to], &expected[from], size);
            memcpy(&expected[32 + to], &expected[from], size);
            memset(&expected[54 + from % 4], 0x80, to % 6);
            cpu.write(AREA, before);
            EXPECT_EQ(cpu.call("memmove", {AREA + to, AREA + from, size}), AREA + to);
            EXPECT_EQ(cpu.call("memcpy", {AREA + 32 + to, AREA + from, size}), AREA + 32 + to);
            // Only the low byte of the fill value counts, so 0x180 must fill like the host's 0x80.
            cpu.call("memset", {AREA + 54 + from % 4, 0x180, to % 6});
            EXPECT_EQ(cpu.read(AREA, 64), expected) << to << " " << from;
        }
    }
}

TEST(Strings, SearchAndCompareLikeTheHost) {
    traced_cpu cpu;
    const char* const texts[] = {"", "a", "ab", "aab", "abab", "b", "a\xe9", "\xe9"};
    // The C standard fixes only the sign of a comparison. This yields 1, 0 or 0xffffffff for the
    // host's result and ours alike.
    const auto sign = [](uint32_t n) { return (static_cast<int32_t>(n) > 0) - (n >> 31); };
    for (const char* a : texts) {
        // Turns the host's pointer into the matching address on the emulated side, and null into
        // 0.
        const auto found = [&](const void* place) {
            return place != nullptr ? AREA + (static_cast<const char*>(place) - a) : 0;
        };
        const uint32_t length = strlen(a);
        // Different letters follow the terminators of the two texts, "ab" here and "ba" below, so
        // a routine that runs past the end finds something to trip over.
        cpu.write(AREA, bytes_at(a, length + 1) + ascii("ab"));
        EXPECT_EQ(cpu.call("strlen", {AREA}), length);
        EXPECT_EQ(cpu.call("strnlen", {AREA, 2}), strnlen(a, 2));
        for (const char* b : texts) {
            SCOPED_TRACE(std::string(a) + ", " + b);
            const uint32_t other = AREA + 16;
            const uint32_t letter = 0x100 | static_cast<uint8_t>(b[0]); // only its low byte counts
            // Takes in the shorter text's terminator but nothing behind it: "a" and "ab" compare 2
            // bytes.
            const uint32_t common = std::min<uint32_t>(length, strlen(b)) + 1;
            cpu.write(other, bytes_at(b, strlen(b) + 1) + ascii("ba"));
            EXPECT_EQ(sign(cpu.call("strcmp", {AREA, other})), sign(strcmp(a, b)));
            EXPECT_EQ(sign(cpu.call("strncmp", {AREA, other, 2})), sign(strncmp(a, b, 2)));
            EXPECT_EQ(sign(cpu.call("memcmp", {AREA, other, common})), sign(memcmp(a, b, common)));
            EXPECT_EQ(cpu.call("strstr", {AREA, other}), found(strstr(a, b)));
            EXPECT_EQ(cpu.call("strchr", {AREA, letter}), found(strchr(a, b[0])));
            EXPECT_EQ(cpu.call("strrchr", {AREA, letter}), found(strrchr(a, b[0])));
            EXPECT_EQ(cpu.call("memchr", {AREA, letter, length}), found(memchr(a, b[0], length)));
        }
    }
}

} // namespace
