// The display, through the whole boot, and the wait for a key.
#include <gmock/gmock.h>

#include "stub/services/key_wait.h"
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"

namespace {

using mode = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;
using testing::Contains;

mode plain_mode(uint32_t width, uint32_t height, int32_t format) {
    return {0, width, height, EFI_GRAPHICS_PIXEL_FORMAT{format}, {}, width + 8};
}

mode masked_mode(uint32_t width, uint32_t height, EFI_PIXEL_BITMASK masks) {
    return {0, width, height, PixelBitMask, masks, width + 8};
}

constexpr EFI_PIXEL_BITMASK RGB565 = {0xf800, 0x07e0, 0x001f, 0};
constexpr EFI_PIXEL_BITMASK RGB888 = {0xff0000, 0xff00, 0xff, 0};

const std::vector<mode> MODES = {
    plain_mode(800, 600, 0),        plain_mode(800, 600, 1),
    plain_mode(2048, 2048, 3),      masked_mode(1024, 768, RGB565),
    masked_mode(1024, 768, RGB888), masked_mode(768, 1024, RGB888),
    plain_mode(4096, 4096, 7),      masked_mode(2000, 100, {0x7c00, 0x03e0, 0x001f, 0x8000}),
};

/// Boots quietly, and returns the screen's description.
bytes boot(fake_firmware& firmware, const std::string& items = "") {
    const std::string options = "quiet video=efifb:" + items;
    firmware.set_load_options(std::u16string(options.begin(), options.end()));
    EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_THAT(firmware.leftovers(), testing::MatchesRegex("(pages [^;]*;){2}(pool [^;]*;){2}"));
    return firmware.table(guid::SCREEN, EfiACPIReclaimMemory);
}

TEST(Display, DescribesTheFramebuffer) {
    const struct {
        mode info;
        uint64_t base;
        uint16_t bits_per_pixel, bytes_per_line;
        const char* colours;
    } cases[] = {
        {plain_mode(800, 600, 0), 0x80000000, 32, 3232, "0800 0808 0810 0818"},
        {plain_mode(800, 600, 1), 0x312340000, 32, 3232, "0810 0808 0800 0818"},
        {masked_mode(800, 600, RGB565), 0x80000000, 16, 1616, "050b 0605 0500 0000"},
        {masked_mode(800, 600, {0x5, 0x30, 0x100, 0x80000000}), 0x80000000, 7, 707,
         "0300 0204 0108 011f"},
    };
    for (const auto& [info, base, bits_per_pixel, bytes_per_line, colours] : cases) {
        fake_firmware firmware;
        firmware.add_display({info}).current.FrameBufferBase = base;
        EXPECT_EQ(boot(firmware), bytes(15) + bytes{0x70} + bytes(2) + le16(800) + le16(600) +
                                      le16(bits_per_pixel) + le32(base) +
                                      le32(bytes_per_line * 600) + bytes(4) + le16(bytes_per_line) +
                                      from_hex(colours) + bytes(4) + le16(1) + bytes(2) +
                                      le32(base >> 32 != 0 ? 3 : 1) + le32(base >> 32) + bytes(2));
        EXPECT_EQ(firmware.count("QueryMode") + firmware.count("SetMode"), 0u);
    }
}

TEST(Display, PrefersTheUsableOutputThatShowsTheConsole) {
    // Each output is a letter: 'b' for no framebuffer, in upper case with the console.
    const std::pair<std::string, int> cases[] = {
        {"uU", 1}, {"Buu", 1}, {"uUU", 1}, {"bB", -1}, {"", -1}};
    for (const auto& [outputs, chosen] : cases) {
        fake_firmware firmware;
        for (uint32_t width = 0; const char kind : outputs)
            firmware.add_display({plain_mode(width++, 1, tolower(kind) == 'b' ? 3 : 1)}, 0,
                                 isupper(kind));
        const bytes screen = boot(firmware);
        EXPECT_EQ(screen.empty() ? -1 : number_at<uint16_t>(screen, 0x12), chosen) << outputs;
        EXPECT_EQ(firmware.console, "");
    }
}

TEST(Display, SetsTheModeThatIsAskedFor) {
    const std::string not_found = "ERROR: Couldn't find requested mode";
    const struct {
        std::string items;
        uint32_t mode;
        std::string message = {};
        const char* failing_call = "";
        size_t nth = 0;
    } cases[] = {
        {"mode=3", 3},
        {"mode=1", 1, "", "QueryMode"},
        {"mode=8", 1, "ERROR: Requested mode is invalid"},
        {"mode=2", 1, "ERROR: Invalid PixelFormat"},
        {"mode=3", 1, "ERROR: Couldn't get mode information", "QueryMode"},
        {"mode=3", 1, "ERROR: Failed to set requested mode", "SetMode"},
        {"800x600-32", 1},
        {"800x600-rgb", 0},
        {"1024x768", 3},
        {"1024x768", 4, "", "QueryMode", 3},
        {"1024x768-24", 4},
        {"800x600-24", 1, not_found},
        {"1024x600", 1, not_found},
        {"1024x768-bgr", 1, not_found},
        {"2048x2048", 1, not_found},
        {"auto", 4},
        {"auto", 1, "", "QueryMode"},
    };
    for (const auto& [items, number, message, failing_call, nth] : cases) {
        SCOPED_TRACE(items);
        fake_firmware firmware;
        const fake_display& display = firmware.add_display(MODES, 1);
        firmware.fail(failing_call, EFI_DEVICE_ERROR, nth);
        EXPECT_EQ(number_at<uint16_t>(boot(firmware, items), 0x12),
                  MODES[number].HorizontalResolution);
        EXPECT_EQ(display.current.Mode, number);
        EXPECT_EQ(firmware.console, message.empty() ? "" : said(message));
        EXPECT_EQ(firmware.count("SetMode"), number != 1 || failing_call == std::string("SetMode"));
    }
}

TEST(Display, ListsItsModesAndWaits) {
    for (const bool has_keyboard : {true, false}) {
        fake_firmware firmware;
        firmware.add_display(MODES, 1);
        firmware.fail("QueryMode", EFI_DEVICE_ERROR, 5);
        if (!has_keyboard)
            firmware.system_table.ConIn = nullptr;
        boot(firmware, "list");
        EXPECT_EQ(
            firmware.console,
            "Available graphics modes are 0-7\n"
            "  * = current mode\n"
            "  - = unusable mode\n"
            "Mode   0   : Resolution 800x600-rgb\n"
            "Mode   1 * : Resolution 800x600-bgr\n"
            "Mode   2  -: Resolution 2048x2048-blt\n"
            "Mode   3   : Resolution 1024x768-16\n"
            "Mode   5   : Resolution 768x1024-24\n"
            "Mode   6  -: Resolution 4096x4096-xxx\n"
            "Mode   7   : Resolution 2000x100-16\n"
            "\nPress any key to continue (or wait 10 seconds)\n" +
                (has_keyboard ? "" : said("ERROR: Unable to read key, continuing in 10 seconds")));
        EXPECT_THAT(firmware.notes, Contains(has_keyboard ? "timer 100000000" : "stall 10000000"));
        EXPECT_EQ(firmware.count("Stall"), !has_keyboard);
    }
}

TEST(KeyWait, EndsWithAKeyATimeoutOrAFailureAndClosesItsTimer) {
    const std::tuple<bool, const char*, EFI_STATUS> cases[] = {
        {true, "", EFI_SUCCESS},
        {false, "", EFI_TIMEOUT},
        {true, "CreateEvent", EFI_DEVICE_ERROR},
        {true, "SetTimer", EFI_DEVICE_ERROR},
        {true, "WaitForEvent", EFI_DEVICE_ERROR},
        {true, "ReadKeyStroke", EFI_DEVICE_ERROR}};
    for (const auto& [pressed, failing_call, status] : cases) {
        fake_firmware firmware;
        firmware.key_pressed = pressed;
        firmware.fail(failing_call);
        EFI_INPUT_KEY key = {};
        EXPECT_EQ(await_keystroke_with_timeout(0xffffffff, key), status) << failing_call;
        EXPECT_EQ(key.UnicodeChar, status == EFI_SUCCESS ? u'k' : 0);
        EXPECT_THAT(firmware.notes, testing::Each("timer 42949672950"));
        EXPECT_EQ(firmware.leftovers(), "");
    }
    fake_firmware firmware;
    firmware.system_table.ConIn = nullptr;
    EFI_INPUT_KEY key;
    EXPECT_EQ(await_keystroke_with_timeout(1, key), EFI_UNSUPPORTED);
}

} // namespace
