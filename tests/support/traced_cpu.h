// Runs the shipped machine code under Unicorn, for what QEMU does not model or show. The system
// registers, the processor's mode and the way into and out of HYP mode are faked here, so any core
// can be played and every coprocessor operation is seen. An unaligned access fails the run,
// and so does a CP15 barrier that is switched off.
#pragma once

#include <map>
#include <set>
#include <unicorn/unicorn.h>

#include "tests/support/image.h"

struct traced_cpu {
    const packed_image& image;
    uint32_t base; ///< where the image is loaded
    uc_engine* engine = nullptr;

    /// By name, as in "c1,c0,0", with a first opcode other than 0 in front, as in "4,c1,c0,0".
    std::map<std::string, uint32_t> cp15;
    std::set<std::string> writes_ignored;
    uint32_t dirty_turns = 0; ///< how often "test and clean" says that there is more to do
    uint32_t cpsr = 0x13;
    uint32_t spsr = 0;
    uint32_t spsr_hyp = 0;
    uint32_t elr_hyp = 0;

    /// "name=value" for a write, "name?" for a read that directly follows a write of the same
    /// register, and "isb", "hvc" and "eret".
    std::vector<std::string> trace;
    std::vector<uint32_t> traced_at; ///< the address of each of these instructions
    std::vector<uint32_t> reads;     ///< every address that was loaded from
    std::vector<uint32_t> writes;
    std::string fault;
    std::set<uint32_t> mapped_mibs;

    /// A Cortex-A15 in supervisor mode.
    explicit traced_cpu(const packed_image& loaded = shipped_image(),
                        uint32_t address = 0x44000000);
    traced_cpu(const traced_cpu&) = delete;
    ~traced_cpu();

    void map(uint32_t address, uint32_t size);
    void write(uint32_t address, const bytes& data);
    bytes read(uint32_t address, uint32_t size) const;
    uint32_t get(int reg) const;
    void set(int reg, uint32_t value);
    uint32_t address_of(const std::string& symbol) const { return base + image[symbol]; }

    /// Runs until the program counter is `end`, or until the code spins. Returns where it stopped.
    uint32_t run(uint32_t start, uint32_t end);

    /// Calls a routine with r0 and up set, and returns r0. Throws unless it returns with the
    /// registers `kept` as they were.
    uint32_t call(const std::string& routine, const std::vector<uint32_t>& arguments = {},
                  const std::vector<int>& kept = {4, 5, 6, 7, 8, 9, 10, 11, 13});

    /// The trace since the last time, with blanks between its entries.
    std::string take_trace();
};
