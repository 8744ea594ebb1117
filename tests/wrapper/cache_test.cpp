// Each processor's coprocessor operations, in their order and with their operands.
#include <gmock/gmock.h>

#include "tests/support/traced_cpu.h"

namespace {

constexpr uint32_t KERNEL = 0x40008000;
// Travels in bit 0 of the kernel's address, in r4, and says that the caches are yet to be switched
// on.
constexpr uint32_t PENDING = 1;
constexpr uint32_t CORTEX_A15 = 0x412fc0f1;

/// Runs an operation, holding it to its contract: these registers survive, and it uses no stack.
std::string run(traced_cpu& cpu, const std::string& operation, uint32_t kernel_dest = KERNEL,
                uint32_t start = 0x1000, uint32_t end = 0x1040) {
    // The page directory goes into the 32 KiB below the kernel, so enabling needs them mapped.
    cpu.map(kernel_dest - 0x8000, 0x8000);
    cpu.set(4, kernel_dest);
    // A push from 0 would wrap to the top of the address space. r6 and r9 to r11 are not in the
    // list below, so an operation may change them.
    cpu.set(13, 0);
    cpu.call(operation, {start, end}, {4, 5, 7, 8, 13});
    return cpu.take_trace();
}

std::string flush_by_index() {
    std::string trace;
    // Cleans 8 segments of 64 lines, from the highest down: the first operand is 63 << 26 | 7 << 5
    // = fc0000e0 and the last is 0.
    for (int segment = 7; segment >= 0; segment--) {
        for (int index = 63; index >= 0; index--)
            trace += "c7,c14,2=" + hex(static_cast<uint32_t>(index) << 26 | segment << 5) + " ";
    }
    return trace;
}

// Enabling starts from SCTLR = 10000002 (TRE and A), disabling from ffff.
const std::string COMMON = "c2,c0,0=40004000 c3,c0,0=ffffffff c1,c0,0=";
// SCTLR gains 503d, and the A bit stays as found. The read that follows the write belongs to the
// expected sequence.
const std::string V4_ON = "c7,c10,4=0 c8,c7,0=0 " + COMMON + "1000503f c1,c0,0? c8,c7,0=0";
// Unaligned accesses are allowed first: 10000002 loses A (bit 1) and gains U (bit 22), giving
// 10400000.
const std::string V6_ON =
    "c1,c0,0=10400000 c7,c10,4=0 c8,c7,0=0 " + COMMON + "1040503d c1,c0,0? c8,c7,0=0";
const std::string FA526_ON =
    "c7,c7,0=0 c7,c10,4=0 c8,c7,0=0 " + COMMON + "1000100f c1,c0,0? c8,c7,0=0";
// Bit 5 comes first, with an isb, because it switches on the CP15 barriers used next. TTBCR goes
// from ffffffff to 7fffffe8, so that the short format and TTBR0 alone serve all addresses. TRE is
// cleared, so that the table's cache bits count directly.
const std::string V7_ON = "c1,c0,0=10000022 isb c7,c10,4=0 c8,c7,0=0 c2,c0,0=40004000 "
                          "c3,c0,0=fffffffd c2,c0,2=7fffffe8 c7,c5,4=0 c1,c0,0=40503d c1,c0,0? "
                          "c7,c5,4=0";
// Region 7 spans all 4 GiB: 3f is base 0, size code 31 and the enable bit. 80 is that region's bit
// in the cache settings, and c000 its two access bits.
const std::string MPU3_ON =
    "c6,c7,0=3f c2,c0,0=80 c3,c0,0=80 c5,c0,0=c000 c7,c0,0=0 c1,c0,0=1000000f c7,c0,0=0";
const std::string MPU4_ON = "c6,c7,0=3f c6,c7,1=3f c2,c0,0=80 c2,c0,1=80 c3,c0,0=80 c5,c0,1=c000 "
                            "c5,c0,0=c000 c7,c10,4=0 c7,c5,0=0 c7,c6,0=0 c1,c0,0=1000102f "
                            "c7,c5,0=0 c7,c6,0=0";
// ffff becomes fff2 by losing bits 0, 2 and 3; V7_OFF clears only bits 0 and 2.
const std::string V4_OFF = "c1,c0,0=fff2 c7,c7,0=0 c8,c7,0=0";
const std::string V7_OFF = "c1,c0,0=fffa c8,c7,0=0 c7,c5,6=0 c7,c10,4=0 c7,c5,4=0";
const std::string MPU3_OFF = "c1,c0,0=fff2 c7,c0,0=0";
const std::string MPU4_OFF = "c1,c0,0=fff2 c7,c10,4=0 c7,c6,0=0 c7,c5,0=0";
const std::string V4_CLEAN = "c7,c5,0=0 c7,c6,0=0 c7,c10,4=0";
// Three reads, because dirty_turns is 2: two answers say that lines remain, and the third ends the
// loop.
const std::string V5_CLEAN = "c7,c14,3? c7,c14,3? c7,c14,3? c7,c5,0=0 c7,c10,4=0";
const std::string V7_SYNC = "c7,c10,4=0 c7,c5,0=0 c7,c10,4=0 c7,c5,4=0";

// An empty string expects no operation at all. While the caches are pending, only the v6 and v7
// rows do anything on a clean, and neither touches data lines.
TEST(Caches, EachRowRunsItsMethods) {
    const struct {
        uint32_t midr;
        std::string enable = {}, disable = {}, clean = {}, clean_while_pending = {};
    } rows[] = {
        {0x41560600},
        {0x41077100},
        {0x41807204, V4_ON, V4_OFF},
        {0x41807400, MPU3_ON, MPU3_OFF, "c7,c0,0=0"},
        {0x41029400, MPU4_ON, MPU4_OFF, flush_by_index() + "c7,c6,0=0 c7,c5,0=0 c7,c10,4=0"},
        {0x41069265, V4_ON, V4_OFF, V5_CLEAN},
        {0x69027000},
        {0x4401a119, V4_ON, V4_OFF, V4_CLEAN},
        {0x6901b119, V4_ON, V4_OFF, V4_CLEAN},
        {0x56056935, V4_ON, V4_OFF, V4_CLEAN},
        {0x56158401, V4_ON, V4_OFF, V5_CLEAN},
        {0x56251311, V4_ON, V4_OFF, V5_CLEAN},
        {0x66015261, FA526_ON, V4_OFF, "c7,c14,0=0 c7,c5,0=0 c7,c10,4=0"},
        {0x41129200, V4_ON, V4_OFF, V4_CLEAN},
        {0x69054117, V4_ON, V4_OFF, V4_CLEAN},
        {0x4106a262, V4_ON, V4_OFF, V5_CLEAN},
        {0x4107b362, V6_ON, V4_OFF, "c7,c14,0=0 c7,c5,0=0 c7,c15,0=0 c7,c10,4=0",
         "c7,c5,0=0 c7,c10,4=0"},
        {0x410fb767, V7_ON, V7_OFF, "c7,c14,1=1000 " + V7_SYNC, V7_SYNC},
        {0x66015260},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("MIDR " + hex(row.midr));
        traced_cpu cpu;
        cpu.cp15["c0,c0,0"] = row.midr;
        cpu.cp15["c1,c0,0"] = 0x10000002;
        // All ones, so that the bits cleared by the v7 code show in the trace.
        cpu.cp15["c2,c0,2"] = 0xffffffff;
        cpu.dirty_turns = 2;
        EXPECT_EQ(run(cpu, "caches_enable"), row.enable);
        cpu.cp15["c1,c0,0"] = 0xffff;
        EXPECT_EQ(run(cpu, "caches_clean_range", KERNEL | PENDING), row.clean_while_pending);
        EXPECT_EQ(run(cpu, "caches_clean_range"), row.clean);
        EXPECT_EQ(run(cpu, "caches_disable", KERNEL | PENDING), row.disable);
    }
}

TEST(Caches, V7WithoutAnMmuGetsOnlyItsCaches) {
    traced_cpu cpu;
    // The lowest four bits are 0: no virtual memory support. SCTLR therefore ends with bit 0
    // clear, and no page directory may be written.
    cpu.cp15["c0,c1,4"] = 0x00210030;
    EXPECT_EQ(run(cpu, "caches_enable"), "c7,c10,4=0 c7,c5,4=0 c1,c0,0=c5507c c1,c0,0? c7,c5,4=0");
    EXPECT_THAT(cpu.writes, testing::IsEmpty());
}

TEST(Caches, V7CleansEachLineOfTheRangeOnce) {
    const struct {
        uint32_t start, end;
        std::string lines;
        uint32_t ctr = 0x00040000; // 64 bytes
    } cases[] = {
        {0x1010, 0x1010, ""},
        {0x103f, 0x1041, "c7,c14,1=1000 c7,c14,1=1040 "},
        {0x1000, 0x1040, "c7,c14,1=1000 c7,c14,1=1020 ", 0x0003000f},
        {0x7fffffc0, 0x80000001, "c7,c14,1=7fffffc0 c7,c14,1=80000000 "},
        {0xffffffc0, 0xffffffff, "c7,c14,1=ffffffc0 "},
        {0xffffff80, 0, "c7,c14,1=ffffff80 c7,c14,1=ffffffc0 "},
    };
    traced_cpu cpu;
    for (const auto& [start, end, lines, ctr] : cases) {
        cpu.cp15["c0,c0,1"] = ctr;
        EXPECT_EQ(run(cpu, "caches_clean_range", KERNEL, start, end), lines + V7_SYNC);
    }
    // A core that reports this gets one operation on the whole cache instead of lines. SCTLR is 0,
    // so bit 5 must be set before the first barrier.
    cpu.cp15["c0,c1,5"] = 0x00030000;
    cpu.cp15["c1,c0,0"] = 0;
    EXPECT_EQ(run(cpu, "caches_clean_range"), "c1,c0,0=20 isb c7,c14,0=0 " + V7_SYNC);
}

TEST(Caches, V4EvictsByReadingTheWindowThatTheCacheTypeGives) {
    constexpr uint32_t SA110 = 0x4401a100;
    const struct {
        // The window is twice the cache size. 5 << 18 is 16 KiB, so 32 KiB are read; 3 << 18 is 4
        // KiB, which bit 14 raises to 6, so 12 KiB. A cache type equal to the MIDR tells nothing,
        // and 64 KiB in steps of 32 are used.
        uint32_t ctr, window, step;
    } cases[] = {{SA110, 64 * KIB, 32},
                 {5 << 18 | 2 << 12, 32 * KIB, 32},
                 {3 << 18 | 5 << 12, 12 * KIB, 16}};
    for (const auto& [ctr, window, step] : cases) {
        traced_cpu cpu;
        cpu.cp15 = {{"c0,c0,0", SA110}, {"c0,c0,1", ctr}};
        run(cpu, "caches_clean_range");
        // The dispatcher has read two words of each of eight rows.
        const std::vector<uint32_t> reads(cpu.reads.begin() + 16, cpu.reads.end());
        ASSERT_EQ(reads.size(), window / step);
        EXPECT_EQ(reads.front() % 64, 0u);
        EXPECT_NEAR(reads.front(), cpu.address_of("cache_v4_flush"), 128);
        EXPECT_EQ(reads.back() - reads.front(), window - step);
    }
}

TEST(PageDirectory, CachesTheKernelsWindowAndOurOwnCode) {
    const uint32_t restart = shipped_image()["boot_restart"];
    const struct {
        const char* name;
        uint32_t image, kernel, table;
        uint32_t first_section, end_section; ///< of the window
        std::set<uint32_t> code_sections;
        uint32_t midr = CORTEX_A15;
        // A section with the C and B bits set; other sections get c12, with both clear. The older
        // core also needs bit 4 set in cacheable entries, hence c1e.
        uint32_t cacheable = 0xc0e;
    } cases[] = {
        {"image in the window", 0x44000000, KERNEL, 0x40004000, 0x400, 0x500, {}},
        {"older core",
         0x80000000,
         KERNEL,
         0x40004000,
         0x400,
         0x500,
         {0x800, 0x801},
         0x41069265,
         0xc1e},
        {"first code in the section before",
         0x80000000 - restart - 4,
         KERNEL,
         0x40004000,
         0x400,
         0x500,
         {0x7ff, 0x800}},
        {"code in the last section", 0xfff00000, KERNEL, 0x40004000, 0x400, 0x500, {0xfff}},
        {"odd destination", 0x44000000, 0x40087004, 0x40080000, 0x401, 0x501, {}},
        {"window past the top", 0x44000000, 0xf0008000, 0xf0004000, 0, 0, {0x440, 0x441}},
    };
    // The window is 256 MiB, and a section counts if its start lies inside. For the odd
    // destination it starts at 0x40080000, within section 0x400, so 0x401 to 0x500 are cached.
    // From 0xf0000000 its end wraps to 0, which leaves only the code's own sections.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        traced_cpu cpu(shipped_image(), test.image);
        cpu.cp15["c0,c0,0"] = test.midr;
        run(cpu, "caches_enable", test.kernel);
        EXPECT_EQ(cpu.cp15["c2,c0,0"], test.table);
        const bytes table = cpu.read(test.table, 0x4000);
        for (uint32_t i = 0; i < 4096; i++) {
            const bool cached =
                (i >= test.first_section && i < test.end_section) || test.code_sections.contains(i);
            ASSERT_EQ(hex(number_at(table, size_t{4} * i)),
                      hex(i << 20 | (cached ? test.cacheable : 0xc12)));
        }
        for (const uint32_t address : cpu.writes)
            ASSERT_LT(address - test.table, 0x4000u);
    }
}

} // namespace
