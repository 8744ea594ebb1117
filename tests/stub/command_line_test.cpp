// From the load options through the command line to the option state.
#include <gtest/gtest.h>

#include "include/option_state.h"
#include "lib/address.h"
#include "stub/support/command_line.h"
#include "stub/support/options.h"
#include "tests/support/fake_firmware.h"

namespace {

TEST(CommandLine, IsTheFirstLineOfTheOptionsCutBetweenArguments) {
    const auto units = [](size_t count) { return std::u16string(count, u'x'); };
    const struct {
        bytes options;
        std::string line;
        bool cut = false;
        size_t unwritten = 0;
    } cases[] = {
        {{}, ""},
        {{'a'}, ""},
        {utf16(u"a b\r\nc"), "a b\r"},
        {utf16(u"ab") + bytes{0, 0, 'c', 0}, "ab"},
        {utf16(u"é€😀") + bytes{'c'}, "é€😀"},
        {utf16(u"\xdc00\xd800z\xd800"), "\ufffd\ufffdz"},
        {utf16(u"a\xd800\n"), "a", false, 3},
        {utf16(u"a " + units(1021)), "a " + std::string(1021, 'x')},
        {utf16(u"a b\t" + units(1020)), "a b", true},
        {utf16(units(1023) + u" "), std::string(1023, 'x'), true},
        {utf16(units(1024)), "", true},
        {utf16(u"\"a b\" c=\"d " + units(1020) + u"\""), "\"a b\"", true},
        {utf16(u"a b\u00a0\u0120" + units(1014) + u"😀"), "a", true},
    };
    for (const auto& [options, line, cut, unwritten] : cases) {
        fake_firmware firmware;
        const fake_tpm& tpm = firmware.add_tpm();
        firmware.set_load_options(options);
        int32_t size = 0;
        const char* built = build_command_line_from_load_options(firmware.image, size);
        EXPECT_EQ(built, line);
        EXPECT_EQ(size, line.size() + unwritten + 1);
        EXPECT_EQ(firmware.pools.at(address_of(built)).size, size);
        const std::string warning = "ERROR: Command line is too long: truncated to " +
                                    std::to_string(line.size()) + " bytes";
        EXPECT_EQ(firmware.console, cut ? said(warning) : "");
        ASSERT_EQ(tpm.measurements.size(), !options.empty());
        for (const auto& measurement : tpm.measurements)
            EXPECT_EQ(measurement.data, options);
    }
}

TEST(CommandLine, IsEmptyWhenTheOptionsAreNull) {
    fake_firmware firmware;
    firmware.add_tpm();
    firmware.image.LoadOptionsSize = 10;
    int32_t size;
    EXPECT_STREQ(build_command_line_from_load_options(firmware.image, size), "");
}

TEST(Arguments, AreCutIntoNameAndValue) {
    const std::tuple<std::string, const char*, const char*, const char*> cases[] = {
        {"a \t b", "a", nullptr, "b"},
        {"a=b=c d", "a", "b=c", "d"},
        {"a= d", "a", "", "d"},
        {"=b", "", "b", ""},
        {"\"a b\" c", "a b", nullptr, "c"},
        {"a=\"b c\" d", "a", "b c", "d"},
        {"\"a=b c\"", "a", "b c", ""},
        {"a=b\"c d\"", "a", "b\"c d\"", ""},
        {"a=\"b c", "a", "b c", ""},
        {"a=\"", "a", "", ""},
        {"\"", "", nullptr, ""},
        {"àb", "\xc3", nullptr, "b"},
    };
    for (auto [text, param, value, rest] : cases) {
        SCOPED_TRACE(text);
        const char* got_param;
        const char* got_value;
        EXPECT_STREQ(cut_one_argument(text.data(), got_param, got_value), rest);
        EXPECT_STREQ(got_param, param);
        EXPECT_STREQ(got_value, value);
    }
}

TEST(Options, SetTheFlags) {
    const std::pair<std::string, std::string> cases[] = {
        {" \t", "7"},
        {" \"quiet\" noinitrd=no", "4 noinitrd"},
        {"quiet efi=\",debug,nochunk,novamap\"", "10 novamap"},
        {"efi=debug efi=novamap quiet=0", "4 novamap"},
        {"efi efi=Debug,debug2,xdebug Quiet quieter nokaslr debug", "7"},
        {"--=1 noinitrd -- quiet", "7 noinitrd"},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
        {"efi=no_disable_early_pci_dma efi=disable_early_pci_dma efi=", "7 pci"},
        {std::string(1018, ' ') + "quieter", "4"},
    };
    for (const auto& [line, state] : cases) {
        fake_firmware firmware;
        EXPECT_EQ(apply_command_line_options(line.c_str()), EFI_SUCCESS);
        EXPECT_EQ(std::to_string(console_level) + (noinitrd_flag ? " noinitrd" : "") +
                      (novamap_flag ? " novamap" : "") + (disable_early_pci_dma_flag ? " pci" : ""),
                  state)
            << line;
        EXPECT_EQ(firmware.leftovers(), "");
    }
}

TEST(Options, AnEfiOptionWithAValueClearsItsResetFlag) {
    fake_firmware firmware;
    efi_option_reset_flag = true;
    for (const auto& [line, inverted] :
         {std::pair<const char*, bool>{nullptr, false}, {"efi", false}, {"efi=", true}}) {
        EXPECT_EQ(apply_command_line_options(line), EFI_SUCCESS);
        EXPECT_EQ(inverted_flag_getter(), inverted);
    }
}

TEST(Options, TheLastKnownVideoItemHolds) {
    // Kind, mode or width, height, pixel format, depth.
    const std::pair<std::string, std::vector<int64_t>> cases[] = {
        {"auto,,list,", {4, 0, 0, 0, 0}},
        {"mode=010,mode=3x,auto", {3, 8, 0, 0, 0}},
        {"1024x768,mode=0x10", {1, 16, 768, -1, 0}},
        {"mode=5,mode=", {1, 0, 0, 0, 0}},
        {"0x10-rgb", {2, 0, 10, 0, 0}},
        {"1x2-8,1024x768-bgr,bogus", {2, 1024, 768, 1, 0}},
        {"800x600-300", {2, 800, 600, -1, 44}},
        {"1x2-,1x2-rgbx,1x2-RGB,1x,1,x2,1X2,1x2a,AUTO,autox,lists,mode=auto", {0, 0, 0, 0, 0}},
        {"auto video=efifb: video=efifb video=vga:list video", {3, 0, 0, 0, 0}},
    };
    for (const auto& [items, wish] : cases) {
        fake_firmware firmware;
        EXPECT_EQ(apply_command_line_options(("video=efifb:" + items).c_str()), EFI_SUCCESS);
        const display_wish& got = display_option;
        EXPECT_EQ(
            (std::vector<int64_t>{got.kind, got.width, got.height, got.pixel_format, got.depth}),
            wish)
            << items;
    }
}

} // namespace
