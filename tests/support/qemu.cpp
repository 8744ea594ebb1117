/*
 * Runs QEMU with a file as its RAM and turns its console into results. A test writes to the file,
 * run() boots until the emulator ends or the console shows certain words, and then the file and
 * the console text are there to be examined. Addresses are the guest's own, and the start of RAM
 * is subtracted to get a place in the file. The console and the command stay in the object, so
 * that a failed check can report both.
 */
#include "tests/support/qemu.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/image.h"

const std::string U_BOOT = " -bios /usr/lib/u-boot/qemu_arm/u-boot.bin";

namespace {

std::string failure_report(const qemu_machine& machine, const std::string& complaint) {
    // The parentheses keep the shell text in `before` and the emulator together in one subshell
    // when the line is pasted.
    return complaint + "\n" + machine.console + "\nTo repeat it, run the test with " +
           "KEEP_TEST_FILES=1, and then: (" + machine.command + ")";
}

} // namespace

// The HYP mode exists on this board only with virtualization=on, so it is added just for a start
// in that mode.
board virt_board(uint32_t start_mode) {
    const std::string hyp = start_mode == HYP_MODE ? ",virtualization=on" : "";
    return {"-cpu cortex-a15 -M virt,highmem=off" + hyp, 0x40000000, 512};
}

qemu_machine::qemu_machine(board board) : kind(std::move(board)) {
    // resize_file() needs an existing file. The growth is a hole that reads as zeros, so 512 MiB
    // take up hardly any disk space until they are used.
    write_file(ram_path, {});
    std::filesystem::resize_file(ram_path, uint64_t{kind.ram_mib} * MIB);
}

// Removed with the machine instead of at the end of the process, or the RAM of each machine in a
// long run would pile up.
qemu_machine::~qemu_machine() {
    if (getenv("KEEP_TEST_FILES") == nullptr)
        std::filesystem::remove(ram_path);
}

void qemu_machine::write(uint32_t address, const bytes& data) {
    // Opening for output alone would empty the file; `in` keeps the rest of RAM.
    std::fstream ram(ram_path, std::ios::in | std::ios::out | std::ios::binary);
    ram.seekp(address - kind.ram_start);
    ram.write(reinterpret_cast<const char*>(data.data()), std::ssize(data));
}

bytes qemu_machine::read(uint32_t address, uint32_t size) const {
    std::ifstream ram(ram_path, std::ios::binary);
    bytes data(size);
    // An address below RAM wraps to an offset near 4 GiB, past the end of the file, so the read
    // fails and is reported.
    ram.seekg(address - kind.ram_start);
    ram.read(reinterpret_cast<char*>(data.data()), size);
    require(ram.good(), "no RAM at " + hex(address));
    return data;
}

void qemu_machine::run(const std::string& options, const std::string& last_words) {
    const std::string size = std::to_string(kind.ram_mib) + "M";
    // share=on makes the guest's writes reach the file, where read() finds them afterwards. The
    // serial port is on stdio, which run_command() connects to the watcher below.
    command = before + "exec qemu-system-arm " + kind.options + " -m " + size +
              " -M memory-backend=ram -object memory-backend-file,id=ram,share=on,size=" + size +
              ",mem-path=" + ram_path + " -nic none -display none -serial stdio -semihosting " +
              options;
    using clock = std::chrono::steady_clock;
    auto stop_at = clock::time_point::max();
    console = run_command(command, [&](const std::string& output, std::string& input) {
                  // An answered prompt is taken out of `typed`, so each is answered once although
                  // its text stays in the output.
                  std::erase_if(typed, [&](const auto& reply) {
                      const bool due = output.find(reply.first) != std::string::npos;
                      input += due ? reply.second : "";
                      return due;
                  });
                  // The words stay in the output and match again in later rounds; the minimum
                  // keeps the first time, so the machine gets about 300 ms from when they were
                  // first seen.
                  if (output.find(last_words) != std::string::npos)
                      stop_at = std::min(stop_at, clock::now() + std::chrono::milliseconds(300));
                  return clock::now() < stop_at;
              }).output;
    // Comes after the run, so prompts and last words are matched against text that still has its
    // carriage returns.
    std::erase(console, '\r');
}

loader_orders qemu_machine::run_loader(const loader_orders& orders, const std::string& options) {
    const uint32_t orders_address = loader_address() + 32;
    write(loader_address(), arm_program("test_loader"));
    // The orders go in after the program, because their place 32 bytes behind its start may lie
    // within its file. The loader notes its results there too, and they are read back after the
    // run.
    write(orders_address, bytes_at(&orders, sizeof(orders)));
    run("-device loader,cpu-num=0,addr=0x" + hex(loader_address()) + " " + options);
    return number_at<loader_orders>(read(orders_address, sizeof(orders)), 0);
}

kernel_entry qemu_machine::entry() const {
    const size_t report = console.find("Sample kernel entered");
    require(report != std::string::npos, failure_report(*this, "the kernel did not start"));
    const auto value = [&](const std::string& name) -> uint32_t {
        // The search starts at the kernel's own report, so similar text from the firmware is
        // passed over. For " r0=0x10" it skips four characters, and stoul() reads 0x10 and stops
        // at the first character that is no hex digit.
        const size_t position = console.find(" " + name + "=0x", report);
        require(position != std::string::npos, failure_report(*this, "no " + name));
        return std::stoul(console.substr(position + name.size() + 2), nullptr, 16);
    };
    return {value("r0"),   value("r1"),    value("r2"),    value("pc"),
            value("cpsr"), value("sctlr"), value("hvbar"), value("ticks")};
}

kernel_entry qemu_machine::checked_entry(const bytes& kernel, uint32_t mode) const {
    const kernel_entry state = entry();
    require(state.r0 == 0, failure_report(*this, "r0 is not 0"));
    // Bits 0 to 4 are the mode and bit 5 is the Thumb state, so a start in Thumb state fails here
    // too.
    require((state.cpsr & 0x3f) == mode, failure_report(*this, "wrong mode"));
    // Bit 0 of SCTLR is the MMU and bit 2 the data cache.
    require((state.sctlr & 5) == 0, failure_report(*this, "the MMU or the data cache is on"));
    require(read(state.pc, kernel.size()) == kernel, failure_report(*this, "the kernel differs"));
    return state;
}
