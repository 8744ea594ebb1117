/*
 * Runs the pack command on kernels and board sources in scratch files, then judges it by the image
 * it writes, its exit status and its output. The accepting tests read the image back, either whole
 * or at its parameter table. The refusing test starts with an old image in place and expects to
 * find it untouched.
 */
#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/image.h"

namespace {

using testing::HasSubstr;

// The limit for kernel and zero fill together, 33533952 bytes. It is inclusive: a kernel of 1 byte
// with MOST - 1 of fill is packed, while 100 bytes with MOST - 99 are one too many.
constexpr uint32_t MOST = 32 * MIB - 0x5000;

// The noise goes first, under the same path, size and modification time as the real kernel.
// Anything kept from that run and reused by such marks would spoil the second comparison. The
// quotes and spaces in the paths test the quoting.
TEST(Pack, DependsOnTheKernelsBytesAlone) {
    const std::string kernel = scratch_path("a 'kernel'");
    const std::string out = scratch_path("an image");
    const auto pack = [&](const bytes& contents) {
        write_file(kernel, contents);
        output_of("touch -d 2001-01-01 " + shell_word(kernel));
        // The xz tool takes options from XZ_OPT, and blocks of 999 bytes would change the stream
        // if they got through.
        output_of(pack_command("XZ_OPT=--block-size=999 KERNEL=" + shell_word(kernel) +
                               " OUT=" + shell_word(out)));
        return read_file(out);
    };
    EXPECT_FALSE(pack(noise(shipped_image().kernel.size())) == shipped_image().file);
    EXPECT_TRUE(pack(shipped_image().kernel) == shipped_image().file);
}

// A leading zero does not mean octal: "010" is ten, not eight.
TEST(Pack, ReadsZeroFillInDecimalOrHexadecimal) {
    const std::pair<std::string, uint32_t> cases[] = {
        {"010", 10}, {"0X1f", 31}, {std::to_string(MOST - 1), MOST - 1}};
    for (const auto& [text, value] : cases) {
        const packed_image image = pack_image({0}, "ZERO_FILL=" + text);
        EXPECT_EQ(number_at(image.file, image["loader_param_table"] + 12), value) << text;
    }
}

TEST(Pack, RefusesWithOneErrorAndLeavesTheOldImage) {
    const std::string good = "KERNEL=" + scratch_file("kernel", bytes(100));
    const std::string out = scratch_file("image", ascii("old"));
    // Defines the symbol that a board must supply, so that the assembly rows get past that check
    // and fail at the one they name. The C++ row defines a mangled name instead.
    const std::string hook = ".global boot_output_char; boot_output_char: bx lr;";
    const auto board = [&](const std::string& name, const std::string& source) {
        return good + " BOARD=" + scratch_file(name, ascii(source));
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "no kernel"},
        {"KERNEL=" + scratch_path("missing"), "cannot read the kernel"},
        {"KERNEL=" + scratch_file("empty", {}), "is empty"},
        {"KERNEL=" + shell_word(ARM_BUILD "/sample_kernel"), "arm-none-eabi-objcopy -O binary"},
        {good + " ZERO_FILL=12k", "ZERO_FILL '12k'"},
        {good + " ZERO_FILL=-1", "ZERO_FILL '-1'"},
        {good + " ZERO_FILL=0x", "ZERO_FILL '0x'"},
        {good + " ZERO_FILL=0x10000000000000000", "ZERO_FILL '0x1"},
        {good + " ZERO_FILL=" + std::to_string(MOST - 99),
         "needs 33533953 bytes (100 and 33533853 of zero fill), but under UEFI there is room for "
         "only 33533952"},
        {board("mangled.cpp", "void boot_output_char(char) {}"), "does not define"},
        {board("pointer.S", hook + ".data; .word memcpy"), "absolute relocations"},
        {board("movw.S", hook + "movw r0, #:lower16:memcpy"), "absolute relocations"},
        {board("got.S", hook + ".word memcpy(GOT)"), "uses the global offset table"},
        {board("debug.S", ".section .text.debug_putc;" + hook + ".word memcpy(GOT)"),
         "uses the global offset table"},
        {board("start.S", hook + ".section .init_array; .word 0"), "unplaced orphan section"},
        {"KERNEL=" + out, "would replace its own kernel"},
    };
    for (const auto& [settings, complaint] : cases) {
        const command_result result = run_command(pack_command(settings + " OUT=" + out));
        EXPECT_NE(result.status, 0) << settings;
        EXPECT_THAT(result.output, HasSubstr(complaint));
        // The first and the last "error: " must be the same one, so a follow-up error from a later
        // step fails the row.
        EXPECT_EQ(result.output.rfind("error: "), result.output.find("error: ")) << result.output;
        EXPECT_EQ(read_file(out), ascii("old"));
    }
}

} // namespace
