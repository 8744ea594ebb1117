/*
 * Builds images by running the packer script on a kernel and reads back both the file and the
 * symbols of its ELF. Tests can then find places in an image by symbol name instead of by fixed
 * numbers. The kernel is normally the sample program with filler behind it, and the image with
 * default settings is packed once and shared.
 */
#include "tests/support/image.h"

#include <sstream>

#include "tests/support/host.h"

const std::string WITH_CONSOLE = "BOARD=" + shell_word(SOURCE_DIR "/tests/arm/console_hook.S");

uint32_t packed_image::operator[](const std::string& symbol) const {
    require(symbols.contains(symbol), "the image has no " + symbol);
    return symbols.at(symbol);
}

bytes arm_program(const std::string& name) {
    return read_file(ARM_BUILD "/" + name + ".bin");
}

// `size` must be no less than the sample program's, as the difference is unsigned.
bytes test_kernel(size_t size) {
    const bytes sample = arm_program("sample_kernel");
    return sample + code_like(size - sample.size());
}

// env -i hides the caller's environment, so a variable such as KERNEL set in a developer's shell
// cannot change the image. The settings go in unquoted because the shell has to split them; values
// with special characters need shell_word().
std::string pack_command(const std::string& settings) {
    return "env -i PATH=\"$PATH\" ARM_BUILD=" + shell_word(ARM_BUILD) + " " + settings + " " +
           shell_word(SOURCE_DIR "/tools/pack-image");
}

packed_image pack_image(const bytes& kernel, const std::string& settings) {
    packed_image image = {kernel, scratch_path("image"), {}, {}};
    const std::string elf = image.path + ".elf";
    output_of(pack_command("KERNEL=" + scratch_file("kernel", kernel) + " OUT=" + image.path +
                           " ELF=" + elf + " " + settings));
    image.file = read_file(image.path);

    // A line such as "00000120 T name" stores 0x120 under that name. Undefined symbols have no
    // address column, and one of them would end the loop early, hence --defined-only.
    std::istringstream lines(output_of("arm-none-eabi-nm --defined-only " + elf));
    uint32_t value;
    for (std::string kind, name; lines >> std::hex >> value >> kind >> name;)
        image.symbols[name] = value;
    return image;
}

const packed_image& shipped_image() {
    static const packed_image image = pack_image(test_kernel());
    return image;
}
