// Boots with the input as the load options, which reaches the command line, the options, the video
// items and the file names. The memory right behind the options is poisoned.
#include "tests/support/fake_firmware.h"
#include "tests/support/guids.h"
#include "tests/support/host.h"
#include "tests/support/kernel_view.h"

namespace {

/// Mostly widens bytes to units, so that the dictionary's words can match.
bytes load_options_from(const bytes& input) {
    if (!input.empty() && input[0] == 0xff)
        return slice(input, 1, input.size() - 1);
    std::u16string units;
    for (const uint8_t byte : input) {
        if (byte == 0xfe)
            units += std::u16string(250, u'x');
        else
            units += static_cast<char16_t>(byte < 0xc0 ? byte : byte << 8);
    }
    return utf16(units);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bytes tree = compile_tree("/ {};");
    fake_firmware firmware;
    firmware.set_load_options(load_options_from(bytes_at(data, std::min<size_t>(size, 600))));
    firmware.add_tpm();
    firmware.add_text_converter();
    firmware.boot_volume().files = {{u"a", {bytes(1500)}}, {u"d\\t", {tree}}, {u"", {}}};
    firmware.add_volume(u'B').files = {{u"t", {tree}}};
    firmware.add_display({{0, 8, 6, {}, {}, 8}, {0, 9, 7, PixelBitMask, {1, 2, 4, 8}, 9}});

    if (firmware.boot() == EFI_SUCCESS) {
        const std::string line = tree_text(firmware.handed_over->tree, "/chosen", "bootargs");
        require(line.size() <= 1023 && line.find('\n') == line.npos, "not a command line");
    } else {
        const bytes disk = firmware.table(guid::INITRD, EfiLoaderData);
        require(firmware.pages.size() == !disk.empty() &&
                    firmware.pools.size() == firmware.tables.size(),
                "more than the RAM disk and the tables is left: " + firmware.leftovers());
    }
    require(firmware.open_files.empty() && firmware.events.empty(), "something is still open");
    return 0;
}
