// The file as loaders read it.
#include <gtest/gtest.h>

#include "tests/support/host.h"
#include "tests/support/image.h"

namespace {

// Works for a unit that is no power of two as well, as long as value + unit - 1 fits in 32 bits.
// With a unit of 0x200, 0x1234 becomes 0x1400.
uint32_t round_up(uint32_t value, uint32_t unit) {
    return (value + unit - 1) / unit * unit;
}

TEST(Layout, HeadersFollowFromTheLink) {
    const packed_image& image = shipped_image();
    // The data section starts on the first page boundary at or after the packed kernel's end, and
    // the text section fills everything from 0x1000 up to it.
    const uint32_t data = round_up(image["packed_kernel_end"], 0x1000);
    const uint32_t file_size = image.file.size();
    const uint32_t heap_end = image["zero_area_end"] + 0x1000 + 0x10000;
    const uint32_t data_size = round_up(heap_end - data, 0x200);
    const bytes text_size = le32(data - 0x1000);

    // The eleven words of hex end at 0x2c, which puts the file size there, the parameter table's
    // address at 0x38 and the offset of the PE header, 0x40, at 0x3c.
    const bytes boot_header =
        from_hex("4d5a25e2 4d5a25e2 0000a0e1 0000a0e1 0000a0e1 0000a0e1 0000a0e1 0000a0e1"
                 "f60300ea 18286f01 00000000") +
        le32(file_size) + from_hex("01020304 45454545") + le32(image["loader_param_table"]) +
        le32(0x40);
    const bytes file_header = from_hex("50450000 c201 0200 00000000 00000000 00000000 9000 0603");
    const bytes optional_header = from_hex("0b01 02 14") + text_size + le32(data_size) + le32(0) +
                                  le32(image["uefi_image_entry"]) + le32(0x1000) + le32(data) +
                                  le32(0) + le32(0x1000) + le32(0x200) +
                                  from_hex("0000 0000 0300 0000 0000 0000 00000000") +
                                  le32(round_up(data + data_size, 0x1000)) + le32(0x1000) +
                                  le32(0) + le16(10) + le16(0) + bytes(20) + le32(6) + bytes(48);
    // Both sections have equal addresses and file offsets. The data section's size in memory,
    // data_size, exceeds its size in the file, file_size - data; a PE loader fills the difference
    // with zeros.
    const bytes sections = ascii(".text") + bytes(3) + text_size + le32(0x1000) + text_size +
                           le32(0x1000) + bytes(12) + le32(0x60000020) + ascii(".data") + bytes(3) +
                           le32(data_size) + le32(data) + le32(file_size - data) + le32(data) +
                           bytes(12) + le32(0xc0000040);
    // The five slices meet end to end, at 0x40, 0x58, 0xe8 and 0x138, and stop at 0x1000, so no
    // byte ahead of the text section goes unchecked.
    EXPECT_EQ(slice(image.file, 0, 0x40), boot_header);
    EXPECT_EQ(slice(image.file, 0x40, 0x18), file_header);
    EXPECT_EQ(slice(image.file, 0x58, 0x90), optional_header);
    EXPECT_EQ(slice(image.file, 0xe8, 0x50), sections);
    EXPECT_EQ(slice(image.file, 0x138, 0xec8), from_hex("00f020e3 00f020e3") + bytes(0xec0));
    EXPECT_EQ(file_size % 0x200, 0u);
    EXPECT_EQ(image["zero_area_start"], file_size);
    EXPECT_LT(image["firmware_system_table"], file_size);
}

TEST(Layout, ParameterTableLeadsToThePayload) {
    const packed_image image = pack_image(test_kernel(), "ZERO_FILL=0x38ebc");
    const uint32_t table = number_at(image.file, 0x38);
    const uint32_t size_word = number_at(image.file, table + 8);
    EXPECT_EQ(slice(image.file, table, 28), le32(6) + ascii("KTSZ") + le32(size_word) +
                                                le32(0x38ebc) + le32(0x8000) + le32(0x10000) +
                                                le32(0));
    // The padding runs from behind the size word to the next page: a size word at 0x3000 is
    // followed by 0xffc bytes, one at 0x2ffc by none.
    const uint32_t padding = round_up(size_word + 4, 0x1000) - (size_word + 4);
    EXPECT_EQ(slice(image.file, size_word, 4 + padding),
              le32(image.kernel.size()) + bytes(padding));

    const bytes stream =
        slice(image.file, image["packed_kernel"], size_word - image["packed_kernel"]);
    // CRC32; then a block header without sizes: the ARM filter, and LZMA2 with 32 MiB.
    EXPECT_EQ(slice(stream, 0, 20), from_hex("fd377a585a00 0001 6922de36  02 01 0700 21011a 00"));
    // The stock xz tool has to accept the bytes between packed_kernel and the size word as one
    // stream, without anything left over.
    EXPECT_TRUE(ascii(output_of("xz -d <" + scratch_file("xz", stream))) == image.kernel);
}

TEST(Layout, CodeAndReadOnlyDataKeepTheirBudget) {
    EXPECT_LE(shipped_image()["packed_kernel"] - 0x1000, 53'976u);
}

} // namespace
