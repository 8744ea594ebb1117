#include <gtest/gtest.h>

#include "tests/support/host.h"
#include "wrapper/ram_start.h"

namespace {

constexpr uint32_t DEFAULT = 0x48000000;

std::string cells(int address, int size) {
    return "#address-cells = <" + std::to_string(address) + ">; #size-cells = <" +
           std::to_string(size) + ">;";
}

std::string memory(const std::string& banks, const std::string& more = "") {
    static int count = 0;
    return "m" + std::to_string(count++) + " { device_type = \"memory\"; reg = <" + banks + ">;" +
           more + "};";
}

std::string range(const std::string& entries) {
    return "chosen { tuvol,usable-memory-range = <" + entries + ">; };";
}

TEST(RamStart, FollowsTheTree) {
    const std::string low = memory("0x40000000 0x1000000");
    const std::string all = memory("0x40000000 0x40000000");
    const struct {
        const char* name;
        std::string root;
        uint32_t start;
    } cases[] = {
        {"no memory", "", DEFAULT},
        {"default in a bank", all, DEFAULT},
        {"default in a later bank", low + memory("0x48000000 1"), DEFAULT},
        {"default at a bank's end", memory("0x40000000 0x8000000"), 0x40000000},
        {"lowest bank, rounded up", memory("0x60000000 1 0x40100000 1 0x50000000 1"), 0x40200000},
        {"empty bank, part of an entry", memory("0x20000000 0 0x60000000 1 0x10000000"),
         0x60000000},
        {"bank at 0", memory("0 0x1000"), 0},
        {"last boundary", memory("0xffe00000 1"), 0xffe00000},
        {"no boundary left", memory("0xffe00001 1"), DEFAULT},
        {"bank above 4 GiB", cells(2, 1) + memory("1 0x20000000 1 0 0x60000000 1"), 0x60000000},
        {"bank of 4 GiB", cells(2, 2) + memory("0 0x40000000 1 0"), DEFAULT},
        {"bank that would wrap", cells(1, 2) + memory("0x60000000 0xffffffff 0xffffffff"),
         0x60000000},
        {"three address cells", cells(3, 1) + memory("0 0 0x40000000 1"), DEFAULT},
        {"three size cells", cells(1, 3) + memory("0x40000000 0 0 1"), DEFAULT},
        {"no address cells", cells(0, 1) + low, DEFAULT},
        {"no size cells", cells(1, 0) + low, DEFAULT},
        {"short cell count", "#address-cells = [00 02];" + low, 0x40000000},
        {"nested node", "bus {" + low + "};", 0x40000000},
        {"other device", "memory { device_type = \"memory2\"; reg = <0 1>; };", DEFAULT},
        {"usable memory first", memory("0 1", "tuvol,usable-memory = <0x60000000 1>;"), 0x60000000},
        {"short usable memory", memory("0 1", "tuvol,usable-memory;"), DEFAULT},
        {"range beats the default", all + range("0x40000000 0x40000000"), 0x40000000},
        {"range in a bank", all + range("0x48001000 0x1000000 0 0xffffffff"), 0x48200000},
        {"bank in a range", low + memory("0x60000000 1") + range("0x41000000 0xf0000000"),
         0x60000000},
        {"range before every bank", low + range("0x30000000 0x10000000"), DEFAULT},
        {"empty range", low + range("0x40000000 0"), DEFAULT},
        {"range above 4 GiB", cells(2, 1) + memory("0 0 0x1000") + range("1 0 0x1000"), DEFAULT},
        {"short range", low + range("0x60000000"), 0x40000000},
    };
    for (const auto& [name, root, start] : cases)
        EXPECT_EQ(dt_usable_ram_start(DEFAULT, compile_tree("/ {" + root + "};").data()), start)
            << name;
}

TEST(RamStart, KeepsTheDefaultForOtherBootData) {
    const bytes tags = le32(5) + le32(0x54410001);
    bytes broken = compile_tree("/ {" + memory("0 1") + "};");
    broken[23] = 1; // the version
    EXPECT_EQ(dt_usable_ram_start(DEFAULT, nullptr), DEFAULT);
    EXPECT_EQ(dt_usable_ram_start(DEFAULT, tags.data()), DEFAULT);
    EXPECT_EQ(dt_usable_ram_start(DEFAULT, broken.data()), DEFAULT);
}

} // namespace
