// A machine under QEMU whose RAM is a file, so that a test can prepare it and read it afterwards.
#pragma once

#include <map>

#include "tests/support/host.h"

inline constexpr uint32_t USER_MODE = 0x10;
inline constexpr uint32_t FIQ_MODE = 0x11;
inline constexpr uint32_t IRQ_MODE = 0x12;
inline constexpr uint32_t SVC_MODE = 0x13;
inline constexpr uint32_t HYP_MODE = 0x1a;
inline constexpr uint32_t SYSTEM_MODE = 0x1f;

struct board {
    std::string options;
    uint32_t ram_start;
    uint32_t ram_mib;
};

/// QEMU keeps its own device tree in the first MiB of this board's RAM.
board virt_board(uint32_t start_mode = SVC_MODE);

extern const std::string U_BOOT;

/// What the sample kernel says that it was entered with.
struct kernel_entry {
    uint32_t r0, r1, r2, pc, cpsr, sctlr, hvbar, ticks;
};

/// What tests/arm/loader.S is to do, and what it notes.
struct loader_orders {
    uint32_t mode = SVC_MODE;
    uint32_t r0 = 0, r1 = 0, r2 = 0, pc = 0;
    uint32_t start_ticks = 0;
    uint32_t angel_calls = 0;
};

struct qemu_machine {
    board kind;
    std::string ram_path = scratch_path("ram");
    std::string before;                       ///< shell text in front of the emulator's command
    std::map<std::string, std::string> typed; ///< a prompt, and what to type when it first shows
    std::string command;
    std::string console; ///< without carriage returns

    explicit qemu_machine(board board);
    qemu_machine(const qemu_machine&) = delete;
    ~qemu_machine();

    void write(uint32_t address, const bytes& data);
    bytes read(uint32_t address, uint32_t size) const;
    uint32_t word(uint32_t address) const { return number_at(read(address, 4), 0); }

    /// Runs until the kernel stops the emulator, or until the console has shown `last_words` and
    /// then nothing for a while.
    void run(const std::string& options, const std::string& last_words = "System halted");

    /// The same, starting in the test loader. It lives at loader_address().
    loader_orders run_loader(const loader_orders& orders, const std::string& options = "");
    uint32_t loader_address() const { return kind.ram_start + 511 * MIB; }

    /// Throws, with the console and the command, if no kernel spoke.
    kernel_entry entry() const;

    /// The same, and throws as well unless the kernel is whole and starts as every kernel must:
    /// r0 = 0, in `mode` and ARM state, with the MMU and the data cache off.
    kernel_entry checked_entry(const bytes& kernel, uint32_t mode) const;
};
