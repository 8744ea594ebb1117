#include <gtest/gtest.h>

#include "stub/support/numbers.h"
#include "stub/support/text.h"

namespace {

TEST(CharacterClasses, FollowCForAsciiAndLatin1AboveIt) {
    for (int c = 0; c < 0x80; c++) {
        const int classes = !!isupper(c) | !!islower(c) << 1 | !!isdigit(c) << 2 |
                            !!iscntrl(c) << 3 | !!ispunct(c) << 4 | !!isspace(c) << 5 |
                            (isxdigit(c) && !isdigit(c)) << 6 | (c == ' ') << 7;
        EXPECT_EQ(character_class_table[c], classes) << c;
    }
    for (int c = 0x80; c < 0x100; c++) {
        const bool sign = (c > 0xa0 && c < 0xc0) || c == 0xd7 || c == 0xf7;
        const int classes = c < 0xa0 ? 0 : c == 0xa0 ? 0xa0 : sign ? 0x10 : c < 0xdf ? 1 : 2;
        EXPECT_EQ(character_class_table[c], classes) << c;
    }
}

TEST(Numbers, ReadDigitsAsFarAsTheyGo) {
    const struct {
        const char* text;
        uint32_t base;
        uint64_t value;
        const char* rest;
    } cases[] = {
        {"0X1f", 0, 31, ""},
        {"0xg", 0, 0, "xg"},
        {"0179", 0, 15, "9"},
        {"42abc", 0, 42, "abc"},
        {"0xg", 16, 0, "g"},
        {"fF", 16, 255, ""},
        {"0x10", 10, 0, "x10"},
        {" 5", 10, 0, " 5"},
        {"-5", 10, 0, "-5"},
        {"1012", 2, 5, "2"},
        {"18446744073709551621", 10, 5, ""},
    };
    for (const auto& [text, base, value, rest] : cases) {
        const char* end;
        EXPECT_EQ(parse_unsigned_number(text, &end, base), value) << text;
        EXPECT_STREQ(end, rest);
    }
    EXPECT_EQ(parse_signed_long("-0x80000000", nullptr, 0), INT32_MIN);
    EXPECT_EQ(parse_signed_long("4294967295", nullptr, 10), -1);
}

TEST(Numbers, ReadSizesWithASuffix) {
    const std::tuple<const char*, uint64_t, const char*> cases[] = {
        {"4kB", 4096, "B"},     {"2M", 2 << 20, ""},    {"1G", 1 << 30, ""},
        {"1t", 1ull << 40, ""}, {"1P", 1ull << 50, ""}, {"17e", 1ull << 60, ""},
        {"0x1e", 30, ""},       {"3X", 3, "X"},         {"16", 16, ""},
    };
    for (const auto& [text, size, rest] : cases) {
        const char* end;
        EXPECT_EQ(parse_size_with_suffix(text, &end), size) << text;
        EXPECT_STREQ(end, rest);
    }
}

TEST(Numbers, ReadListsWithRanges) {
    const struct {
        const char* text;
        uint32_t capacity;
        std::vector<int32_t> slots;
        const char* rest;
    } cases[] = {
        {"1,3-5,9 x", 7, {5, 1, 3, 4, 5, 9, 77}, " x"},
        {"-2--1", 3, {2, -2, -1}, ""},
        {"1,2,3", 3, {2, 1, 2}, "3"},
        {"1-9", 4, {8, 1, 2, 3}, "9"},
        {"1,5-2", 4, {1, 1, 5, 77}, "2"},
        {"1,-x", 4, {1, 1, 0, 77}, "x"},
        {"1,2,5-8", 0, {6}, ""},
        {"", 2, {0, 77}, ""},
        {"-2147483648-2147483646", 2, {-2, INT32_MIN}, "2147483646"},
    };
    for (const auto& [text, capacity, slots, rest] : cases) {
        std::vector<int32_t> values(slots.size(), 77);
        EXPECT_STREQ(parse_integer_list(text, capacity, values.data()), rest) << text;
        EXPECT_EQ(values, slots) << text;
    }
    const char* cursor = "1,2-3";
    EXPECT_EQ(parse_list_integer(cursor, nullptr), 2);
    EXPECT_EQ(parse_list_integer(cursor, nullptr), 3);
    EXPECT_EQ(parse_list_integer(cursor, nullptr), 1);
    EXPECT_EQ(parse_list_integer(cursor = nullptr, nullptr), 0);
}

} // namespace
