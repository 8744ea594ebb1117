// Whole boots under Unicorn: what is cleaned and switched, and when. QEMU would boot without.
#include <gmock/gmock.h>

#include "tests/support/host.h"
#include "tests/support/traced_cpu.h"

namespace {

constexpr uint32_t KERNEL = 0x48008000;
constexpr uint32_t TREE = 0x50000000;
constexpr uint32_t LINE = 64;

/// Its kernel is a branch to itself, which ends a run.
const packed_image& small_image() {
    static const packed_image image = pack_image(le32(0xeafffffe) + code_like(3001));
    return image;
}

std::string cleaning(uint32_t start, uint32_t end) {
    return "clean " + hex(start / LINE * LINE) + "-" + hex((end - 1) / LINE * LINE) + "; ";
}

/// Runs into the kernel, and sums up the trace: lines cleaned, "fetch" for each invalidation of the
/// instruction cache, "on" and "off" for the MMU and data cache, the changes of HSCTLR, and ISBs.
std::string boot(traced_cpu& cpu, uint32_t entry) {
    cpu.map(KERNEL, MIB);
    EXPECT_EQ(cpu.run(entry, 0), KERNEL);
    EXPECT_TRUE(cpu.read(KERNEL, cpu.image.kernel.size()) == cpu.image.kernel);
    std::string summary;
    uint32_t start = 0;
    uint32_t end = 0;
    for (const std::string& event : cpu.trace) {
        const std::string name = event.substr(0, event.find('='));
        const uint32_t value = name != event ? std::stoul(&event[name.size() + 1], nullptr, 16) : 0;
        if (name != "c7,c14,1" || value != end) {
            summary += end != 0 ? cleaning(start, end) : "";
            start = value;
        }
        end = name == "c7,c14,1" ? value + LINE : 0;
        if (name == "c7,c5,0")
            summary += "fetch; ";
        else if (name == "c1,c0,0" && event != "c1,c0,0=c50078")
            summary += value & 1 ? "on; " : "off; ";
        else if (name == "4,c1,c0,0")
            summary += "hsctlr " + hex(value) + "; ";
        else if (name == "isb")
            summary += "isb; ";
    }
    return summary;
}

std::string last_steps() {
    return cleaning(KERNEL, KERNEL + small_image().kernel.size()) + "fetch; off; ";
}

std::string boot_from_loader(uint32_t address) {
    traced_cpu cpu(small_image(), address);
    cpu.write(TREE, compile_tree(R"(/ {
        m { device_type = "memory"; reg = <0x48000000 0x1000>; };
        chosen { tuvol,usable-memory-range = <0 0xffffffff>; }; };)"));
    cpu.set(2, TREE);
    const std::string summary = boot(cpu, address);
    // When the caches go on before the zero area is cleared, the page directory is written first.
    const auto first_write = [&](uint32_t to) {
        return std::find(cpu.writes.begin(), cpu.writes.end(), to);
    };
    const bool early =
        first_write(KERNEL - 0x4000) < first_write(cpu.address_of("zero_area_start"));
    return (early ? "" : "late: ") + summary;
}

TEST(BootTrace, CachesWaitOnlyInsideTheEarlyWindow) {
    const packed_image& image = small_image();
    const uint32_t window_end = image["zero_area_end"] + 0x103ff8;
    const uint32_t window_start = image["early_cache_decision"] + 8;
    EXPECT_EQ(boot_from_loader(KERNEL - window_end), "on; " + last_steps());
    EXPECT_EQ(boot_from_loader(KERNEL - window_end + 4), "late: on; " + last_steps());
    EXPECT_THAT(boot_from_loader(KERNEL - window_start - 4),
                testing::EndsWith("fetch; on; " + last_steps()));
    EXPECT_THAT(boot_from_loader(KERNEL - window_start), testing::StartsWith("on; clean"));
}

TEST(BootTrace, RelocationCleansTheCopyBeforeRunningIt) {
    const packed_image& image = small_image();
    const uint32_t copy = (KERNEL + image.kernel.size() + 0x900) & ~0xff;
    const uint32_t copy_stack_top = copy + image["stack_top"] - (image["boot_restart"] & ~31);
    EXPECT_EQ(boot_from_loader(KERNEL - 0x1000),
              "on; " + cleaning(copy, copy_stack_top) + "fetch; " + last_steps());
}

TEST(BootTrace, PassesOnAMisalignedTreeAndKeepsTheDefaultStart) {
    const bytes tree = compile_tree(R"(/ { m { device_type = "memory"; reg = <0 1>; }; };)");
    for (const uint32_t address : {TREE + 1, TREE + 2, TREE + 4}) {
        traced_cpu cpu(small_image(), KERNEL + 16 * MIB);
        cpu.write(address, tree);
        cpu.set(2, address);
        boot(cpu, cpu.base);
        EXPECT_EQ(cpu.get(2), address);
    }
}

TEST(BootTrace, FirmwareRoadKeepsAnMmuThatIsOn) {
    const struct {
        uint32_t cpsr, sctlr, hsctlr;
        bool cleans_tree;
        std::string at_entry, before_tree, after_tree, at_exit;
    } cases[] = {
        {0x13, 0xc5187d, 0, true, "", "", "", ""},
        {0x13, 0xc50078, 0, false, "", "", "on; ", ""},
        {0x1a, 0xc51878, 0x70c5185d, true, "hsctlr 70c5187d; isb; ", "hsctlr 30c5187d; isb; ", "",
         "hsctlr 30c51878; isb; "},
        {0x1a, 0xc50078, 0x30c50858, false, "hsctlr 30c50878; isb; ", "hsctlr 0; ", "on; ", ""},
    };
    for (const auto& test : cases) {
        traced_cpu cpu(small_image());
        cpu.cpsr = test.cpsr;
        cpu.cp15["c1,c0,0"] = test.sctlr;
        cpu.cp15["4,c1,c0,0"] = test.hsctlr;
        cpu.set(0, KERNEL);
        cpu.set(1, TREE);
        cpu.set(2, 1000);
        EXPECT_EQ(
            boot(cpu, cpu.address_of("firmware_stub_handover")),
            test.at_entry +
                cleaning(cpu.address_of("cpu_cache_dispatch"), cpu.address_of("exit_code_end")) +
                "fetch; " + test.before_tree +
                (test.cleans_tree ? cleaning(TREE, TREE + 1000) : "") + "fetch; " +
                test.after_tree + last_steps() + test.at_exit);
        EXPECT_EQ(cpu.cpsr & 0x1f, test.cpsr);
    }
}

} // namespace
