#include <gtest/gtest.h>

#include "tests/support/traced_cpu.h"

namespace {

const std::string HVBAR = "4,c12,c0,0";

std::string prepare(traced_cpu& cpu) {
    cpu.call("hyp_mode_prepare", {}, {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 12, 13});
    return cpu.take_trace();
}

TEST(HypStub, PrepareClearsTheWayInHypModeAlone) {
    traced_cpu cpu;
    EXPECT_EQ(prepare(cpu), "");

    cpu.cpsr = 0x1a;
    cpu.cp15["c0,c0,5"] = 0x80000001;
    cpu.cp15["4,c1,c1,1"] = 0xfe6;
    cpu.cp15["c1,c0,0"] = 0xffffffdf;
    const std::string common = HVBAR + "=" + hex(cpu.address_of("hyp_minimal_vectors")) +
                               " 4,c1,c1,0=0 4,c1,c1,2=0 4,c1,c1,3=0 4,c1,c0,0=0 4,c1,c1,1=6"
                               " c1,c0,0=ffe7fe7f 4,c0,c0,0=412fc0f1 4,c0,c0,5=80000001";
    EXPECT_EQ(prepare(cpu), common);

    cpu.cp15["c0,c1,1"] = 0x10000000;
    cpu.cp15["4,c12,c9,5"] = 6;
    cpu.writes_ignored = {"4,c12,c9,5"};
    EXPECT_EQ(prepare(cpu), common + " 4,c12,c9,5=f isb");
    cpu.writes_ignored = {};
    EXPECT_EQ(prepare(cpu), common + " 4,c12,c9,5=f isb 4,c12,c11,0=0");
}

TEST(HypStub, IsLeftWithEveryInterruptMasked) {
    traced_cpu cpu;
    cpu.cpsr = 0x1a;
    cpu.call("enter_supervisor_mode");
    EXPECT_EQ(cpu.cpsr, 0x1d3u);
}

TEST(HypStub, ServesItsTwoCallsAndRefusesOthers) {
    traced_cpu cpu;
    const uint32_t vectors = cpu.address_of("hyp_minimal_vectors");
    cpu.cp15[HVBAR] = vectors;
    constexpr uint32_t CODE = 0x50000000;
    cpu.write(CODE, le32(0xe1400070)); // hvc #0
    cpu.set(0, 2);
    EXPECT_EQ(cpu.run(CODE, CODE + 4), CODE + 4);
    EXPECT_EQ(cpu.get(0), 0x0badca11u);
    EXPECT_EQ(cpu.take_trace(), "hvc eret");

    EXPECT_EQ(cpu.call("hyp_call_set_vector_base", {0x1220}, {2, 3, 4, 5, 6, 7, 8, 12, 13}), 0u);
    EXPECT_EQ(cpu.take_trace(), "hvc 4,c12,c0,0=1220 eret");

    cpu.cp15[HVBAR] = vectors;
    cpu.set(0, CODE);
    EXPECT_EQ(cpu.run(cpu.address_of("hyp_call_restart_at"), CODE), CODE);
    EXPECT_EQ(cpu.cpsr, 0x1au);
}

TEST(HypStub, StopsInTheSlotOfAnyOtherException) {
    traced_cpu cpu;
    const std::pair<std::string, std::set<uint32_t>> tables[] = {
        {"hyp_minimal_vectors", {0x00, 0x04, 0x08, 0x0c, 0x10, 0x18, 0x1c}},
        {"kernel_entry_hyp_vectors", {0x00, 0x04, 0x0c, 0x10, 0x18, 0x1c}}};
    for (const auto& [table, slots] : tables) {
        for (const uint32_t slot : slots)
            EXPECT_EQ(cpu.run(cpu.address_of(table) + slot, 0), cpu.address_of(table) + slot);
    }
}

} // namespace
