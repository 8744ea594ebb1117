// The memory map, pages, and the kernel's area.
#include <gmock/gmock.h>

#include "include/option_state.h"
#include "lib/address.h"
#include "stub/boot/kernel_area.h"
#include "stub/support/firmware.h"
#include "stub/support/memory_map.h"
#include "stub/support/pages.h"
#include "tests/support/fake_firmware.h"

namespace {

using testing::ElementsAre;

TEST(MemoryMap, LeavesNothingBehindWhenItFails) {
    const std::tuple<const char*, size_t, EFI_STATUS> cases[] = {
        {"GetMemoryMap", 1, EFI_LOAD_ERROR},
        {"AllocatePool", 1, EFI_DEVICE_ERROR},
        {"InstallConfigurationTable", 1, EFI_DEVICE_ERROR},
        {"GetMemoryMap", 2, EFI_DEVICE_ERROR}};
    for (const auto& [call, nth, status] : cases) {
        fake_firmware firmware;
        firmware.fail(call, EFI_DEVICE_ERROR, nth);
        firmware_memory_map* map = nullptr;
        EXPECT_EQ(fetch_memory_map(map, true), status) << call;
        EXPECT_EQ(map, nullptr);
        EXPECT_TRUE(firmware.pools.empty() && firmware.tables.empty()) << call;
    }
}

TEST(MemoryMap, IsPrivateUnlessInstalledAndNeedsAProbeThatAsksForRoom) {
    fake_firmware firmware;
    firmware_memory_map* map;
    ASSERT_EQ(fetch_memory_map(map, false), EFI_SUCCESS);
    EXPECT_EQ(firmware.pools.at(address_of(map)).type, EfiLoaderData);
    EXPECT_TRUE(firmware.tables.empty());
    firmware.fail("GetMemoryMap", EFI_SUCCESS);
    EXPECT_EQ(fetch_memory_map(map, false), EFI_LOAD_ERROR);
}

TEST(ConfigurationTables, TheFirstMatchIsFound) {
    fake_firmware firmware;
    const EFI_GUID wanted = {1, 2, 3, {4, 0, 0, 0, 0, 0, 0, 5}};
    const EFI_GUID other = {1, 2, 3, {4}};
    EXPECT_EQ(find_configuration_table(wanted), nullptr);
    EFI_CONFIGURATION_TABLE tables[] = {
        {other, tables}, {wanted, tables + 1}, {wanted, tables + 2}};
    firmware.system_table.ConfigurationTable = tables;
    firmware.system_table.NumberOfTableEntries = 3;
    EXPECT_EQ(find_configuration_table(wanted), tables + 1);
}

TEST(Pages, AreCountedAndLimitedWithoutWrapping) {
    fake_firmware firmware;
    uint32_t address = 1;
    EXPECT_NE(alloc_pages_below(5000, address, 0x12345), EFI_SUCCESS);
    EXPECT_NE(alloc_pages_below(0xfffff001, address, 0xffffffff), EFI_SUCCESS);
    EXPECT_NE(alloc_pages_below(1, address, 0xffe), EFI_SUCCESS);
    EXPECT_EQ(allocate_lowest_pages_above(0xffffffff, 0, address, 0), EFI_NOT_FOUND);
    EXPECT_EQ(address, 1u);
    EXPECT_THAT(firmware.notes, ElementsAre("2 pages below 11fff", "100000 pages below ffffffff"));

    EXPECT_EQ(alloc_pages_below(0x3000, address, 0x40004fff), EFI_SUCCESS);
    release_pages(0, address);
    release_pages(4097, address);
    EXPECT_EQ(firmware.leftovers(), "pages 40004000+1000;");
}

TEST(Pages, LowestBlockIsInTheFirstRegionThatHoldsIt) {
    const struct {
        std::vector<EFI_MEMORY_DESCRIPTOR> regions;
        uint32_t alignment, min_address;
        std::optional<uint32_t> address;
    } cases[] = {
        {{free_region(0x1000, 0x6000)}, 0x4000, 0, 0x4000},
        {{free_region(0x1000, 0x5000)}, 0x4000, 0, {}},
        {{free_region(0, 0x3000)}, 0, 0, 0},
        {{free_region(0x9000, 0x3000), free_region(0x1000, 0x3000)}, 1, 0, 0x9000},
        {{free_region(0, 0x4000), free_region(0x8000, 0x8000)}, 1, 0x9001, 0xa000},
        {{runtime_region(0, MIB), free_region(MIB, MIB, 0x100000)}, 1, 0, {}},
        {{free_region(0x100000000, MIB), free_region(0xffffe000, 0x3000)}, 1, 0, {}},
        {{free_region(0xffffd000, MIB)}, 1, 0, 0xffffd000},
    };
    for (const auto& [regions, alignment, min_address, expected] : cases) {
        fake_firmware firmware;
        firmware.regions = regions;
        uint32_t address = 1;
        EXPECT_EQ(allocate_lowest_pages_above(0x2001, alignment, address, min_address),
                  expected ? EFI_SUCCESS : EFI_NOT_FOUND);
        EXPECT_EQ(address, expected.value_or(1));
        EXPECT_EQ(firmware.count("AllocatePages"), expected.has_value());
        EXPECT_EQ(firmware.leftovers(), expected ? "pages " + hex(address) + "+3000;" : "");
    }
}

TEST(Pages, LowestBlockMovesOnWhenARegionIsRefused) {
    fake_firmware firmware;
    firmware.regions = {free_region(0, MIB), free_region(MIB, MIB)};
    firmware.fail("AllocatePages", EFI_DEVICE_ERROR, 1);
    uint32_t address;
    EXPECT_EQ(allocate_lowest_pages_above(1, 0, address, 0), EFI_SUCCESS);
    EXPECT_EQ(address, MIB);
}

TEST(Pages, ImageMovesToThePreferredAddressOrTheLowest) {
    fake_firmware firmware;
    const bytes image = noise(100);
    uint32_t address = address_of(firmware.place(image));
    EXPECT_EQ(move_image_to_allocation(nullptr, 1, 1, FAKE_RAM, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(move_image_to_allocation(&address, 0, 1, FAKE_RAM, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(move_image_to_allocation(&address, 2, 1, FAKE_RAM, 0, 0), EFI_INVALID_PARAMETER);
    for (const uint32_t expected : {FAKE_RAM, FAKE_RAM + MIB}) {
        EXPECT_EQ(move_image_to_allocation(&address, 100, 5000, FAKE_RAM, MIB, 0), EFI_SUCCESS);
        ASSERT_EQ(address, expected);
        EXPECT_EQ(bytes_at(pointer_to(address), 100), image);
    }
    EXPECT_EQ(move_image_to_allocation(&address, 100, 100, FAKE_RAM, 0, 0xf0000000), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.console, said("ERROR: Failed to allocate usable memory for kernel."));
    EXPECT_EQ(firmware.leftovers(), "pages 40000000+2000;pages 40100000+2000;");
}

TEST(KernelArea, KeepsThirtyTwoMibFromJustAboveABoundary) {
    const std::tuple<uint32_t, uint32_t, std::string> cases[] = {
        {0x80000000, 0x80000000, ""},
        {0x80003000, 0x80000000, ""},
        {0x80004000, 0x80200000,
         said("Free memory starts at 0x80004000, setting kernel_base to 0x80200000")},
        {0xfde00000, 0xfde00000, ""},
    };
    for (const auto& [block, base, message] : cases) {
        fake_firmware firmware;
        firmware.regions = {free_region(0, 34 * MIB - 0x1000), free_region(block, 34 * MIB)};
        console_level = 10;
        kernel_area area;
        ASSERT_EQ(reserve_decompressed_kernel_area(area), EFI_SUCCESS);
        EXPECT_EQ(area.image_addr, base + 0x8000);
        EXPECT_EQ(firmware.leftovers(), "pages " + hex(base + 0x3000) + "+2000000;");
        EXPECT_EQ(firmware.console, message + said("DEBUG: image addr == 0x" + hex(base + 0x8000) +
                                                   ", reserve_addr == 0x" + hex(base + 0x3000)));
    }
}

} // namespace
