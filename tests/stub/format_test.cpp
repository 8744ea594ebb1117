#include <gtest/gtest.h>

#include "lib/address.h"
#include "stub/support/format.h"

namespace {

template <typename... Arguments>
std::string format(const char* text, Arguments... arguments) {
    char buffer[100];
    const int32_t length = format_string(buffer, sizeof(buffer), text, arguments...);
    EXPECT_EQ(buffer[length], '\0');
    return {buffer, static_cast<size_t>(length)};
}

template <typename Argument>
void expect_like_the_host(const std::string& text, Argument argument) {
    char buffer[100];
    snprintf(buffer, sizeof(buffer), text.c_str(), argument);
    ASSERT_EQ(format(text.c_str(), argument), buffer) << text << " of " << argument;
}

TEST(Format, IntegersAgreeWithSnprintf) {
    const uint64_t values[] = {0,
                               1,
                               8,
                               0x80,
                               0xff,
                               0x8000,
                               9999,
                               10000,
                               0x7fffffff,
                               0x80000000,
                               0xffffffff,
                               10000000000000000000u,
                               0x8000000000000000,
                               UINT64_MAX,
                               0x0123456789abcdef};
    for (const std::string flags : {"", "-", "+", " ", "#", "0", "+ 0", "-0", "#0", "-#+"}) {
        for (const std::string size : {"", "1", "7", "25", ".", ".0", ".5", "9.5", "3.24"}) {
            for (const char letter : std::string("diuoxX")) {
                for (const uint64_t value : values) {
                    // Here 0 gets the prefix too; see below.
                    if (flags.find('#') != flags.npos && tolower(letter) == 'x' && value % 256 == 0)
                        continue;
                    const std::string start = "<%" + flags + size;
                    expect_like_the_host(start + "ll" + letter + ">", value);
                    for (const char* length : {"", "h", "hh"})
                        expect_like_the_host(start + length + letter + ">", uint32_t(value));
                }
            }
        }
    }
}

TEST(Format, TextsAgreeWithSnprintf) {
    for (const char* text : {"%s", "%8s", "%-8s|", "%.3s", "%08.0s", "%#+2s", "100%% %.6s"}) {
        expect_like_the_host(text, "abcdef");
        expect_like_the_host(text, "");
    }
    for (const char* text : {"%c", "%05c", "%-3c|", "%.0c"})
        expect_like_the_host(text, 0x100 + 'a');
}

TEST(Format, HasRulesOfItsOwn) {
    const char* null = nullptr;
    EXPECT_EQ(format("%#x|%#.0x|%lx|%ld", 0, 0, 0x80000001, -2), "0x0||80000001|-2");
    EXPECT_EQ(format("%p %#llp %.2p %010p", pointer_to(0x1234), pointer_to(0xabc), null, null),
              "00001234 0x00000abc 00 0000000000");
    EXPECT_EQ(format("%s|%.5s|%.6ls|%7s", null, null, null, null), "(null)||(null)| (null)");
    EXPECT_EQ(format("%*d|%.*s|%0*.*d", -6, 7, -1, "whole", 4, -1, 5), "7     |whole|0005");
    EXPECT_EQ(format("a%cb", 0), std::string("a\0b", 3));
    for (const char* text : {"ab%zu.", "ab%f.", "ab%", "ab%-5.2ll", "ab%5%.", "ab%hld"})
        EXPECT_EQ(format(text), "ab") << text;
}

TEST(Format, TurnsUtf16IntoWholeUtf8Characters) {
    EXPECT_EQ(format("%ls", u"\x7f\x80\u07ff\u0800\uffff\U00010000\U0010ffff"),
              "\x7f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff");
    EXPECT_EQ(format("%7ls|%-3lc|", u"é€", 0xe9), "  é€|é |");
    EXPECT_EQ(format("%.4ls|%.3ls|%.4ls", u"é€", u"😀", u"😀"), "é||😀");
    EXPECT_EQ(format("%ls|%lc|%lc|%.1lc", u"\xdc00\xd800z\xd800", 0xd800, 0, 0xe9),
              "\ufffd\ufffdz\ufffd|\ufffd||");
    EXPECT_EQ(format("%.3ls|%.3ls", u"\xd800z", u"\xdc00z"), "|\ufffd");
}

TEST(Format, CountsWhatDoesNotFit) {
    char buffer[4];
    EXPECT_EQ(format_string(nullptr, 0, "abc%5d", 1), 8);
    EXPECT_EQ(format_string(buffer, 4, "abcdef"), 6);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(format_string(buffer, 4, "%lsb", u"a€"), 5);
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(format_string(buffer, 4, "%ls", u"€"), 3);
    EXPECT_STREQ(buffer, "€");
}

} // namespace
