#include <gmock/gmock.h>

#include "include/option_state.h"
#include "stub/support/console.h"
#include "tests/support/fake_firmware.h"

namespace {

using testing::ElementsAre;

TEST(Console, WritesUtf8AsUtf16) {
    const std::pair<const char*, std::u16string> cases[] = {
        {"a\nb\r\n", u"a\r\nb\r\r\n"},
        {"é€😀\U0010ffff", u"é€😀\U0010ffff"},
        {"\xc0\x80 \xe0\x9f\xbf", u"\xc0\x80 \xe0\x9f\xbf"}, // not the shortest form
        {"\xed\xa0\x80 \xf4\x90\x80\x80", u"\xed\xa0\x80 \xf4\x90\x80\x80"}, // no character
        {"\xe9z\x80\xf8\xe2\x82", u"\xe9z\x80\xf8\xe2\x82"},                 // not whole
    };
    for (const auto& [text, units] : cases) {
        fake_firmware firmware;
        console_write_utf8("");
        console_write_utf8(text);
        EXPECT_THAT(firmware.console_writes, ElementsAre(units));
    }
}

TEST(Console, WritesLongTextInPiecesThatSplitNoCharacter) {
    fake_firmware firmware;
    const std::string filler(125, 'x');
    const std::u16string units(125, u'x');
    console_write_utf8((filler + "y" + filler + "😀" + filler + "\nz").c_str());
    EXPECT_THAT(firmware.console_writes,
                ElementsAre(units + u"y", units + u"😀", units + u"\r\n", u"z"));
}

TEST(Console, ShowsMessagesBelowTheLevel) {
    const struct {
        int32_t level;
        const char* format;
        std::string shown;
        int32_t result;
    } cases[] = {
        {7, "\0016n=%d", "EFI stub: n=5", 3},
        {7, "\0017n=%d", "", 0},
        {10, "\0017n=%d", "EFI stub: n=5", 3},
        {4, "\0014n=%d", "", 0},
        {4, "\0010n=%d", "EFI stub: n=5", 3},
        {4, "n=%d", "n=5", 3},
        {4, "\001cn=%d", "n=5", 3},
        {4, "\0018n=%d", "\0018n=5", 5},
        {4, "\001", "\001", 1},
        {7, "%255d", std::string(254, ' ') + "5", 255},
        {7, "%256d", std::string(255, ' ') + "[Message truncated]\n", -1},
    };
    for (const auto& [level, format, shown, result] : cases) {
        fake_firmware firmware;
        console_level = level;
        EXPECT_EQ(print_console_message(format, 5), result) << format;
        EXPECT_EQ(firmware.console, shown);
    }
}

} // namespace
