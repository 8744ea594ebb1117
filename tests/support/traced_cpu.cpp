/*
 * Runs parts of an image in Unicorn, while hooks play the system instructions and record what they
 * do. Before each instruction play() either carries it out on the modelled CP15 and mode registers
 * and moves PC on, or leaves it to the emulator. Events gather in `trace`, data accesses in
 * `reads` and `writes`, and a broken rule in `fault`. The fault is thrown only by run(), after the
 * emulator has returned, so no exception has to pass through its C code. A test calls a routine
 * and then takes the trace.
 */
#include "tests/support/traced_cpu.h"

namespace {

constexpr int SP = 13;
constexpr int LR = 14;
constexpr int PC = 15;
constexpr uint32_t Z_FLAG = 1 << 30;
constexpr uint32_t BRANCH_TO_ITSELF = 0xeafffffe;
constexpr uint32_t RETURN_ADDRESS = 0x30000000;

// Unicorn numbers r0 to r12 in a row, but SP, LR and PC elsewhere, so 13 to 15 go through the
// table.
int unicorn_register(int reg) {
    constexpr int LAST_THREE[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
    return reg < SP ? UC_ARM_REG_R0 + reg : LAST_THREE[reg - SP];
}

uint32_t field(uint32_t instruction, int shift, uint32_t mask = 15) {
    return instruction >> shift & mask;
}

bool in_hyp_mode(const traced_cpu& cpu) {
    return (cpu.cpsr & 0x1f) == 0x1a;
}

/// The system instructions are all unconditional, or depend on Z.
bool is_due(const traced_cpu& cpu, uint32_t instruction) {
    uint32_t flags;
    uc_reg_read(cpu.engine, UC_ARM_REG_APSR_NZCV, &flags);
    const uint32_t condition = field(instruction, 28);
    // Condition 0 is EQ and 1 is NE. For those two the instruction runs if Z agrees; higher
    // conditions count as met without a look at the flags.
    return condition > 1 || (condition == 0) == ((flags & Z_FLAG) != 0);
}

/// Only cores of the CPUID scheme have CP15BEN, and HYP mode has its own.
bool allows_cp15_barriers(traced_cpu& cpu) {
    constexpr uint32_t CPUID_SCHEME = 0xf0000;
    constexpr uint32_t CP15BEN = 0x20;
    const uint32_t midr = cpu.cp15["c0,c0,0"];
    const uint32_t control = cpu.cp15[in_hyp_mode(cpu) ? "4,c1,c0,0" : "c1,c0,0"];
    // Cores without the scheme have no such bit and always pass. A register not written yet reads
    // as 0, so on a CPUID core barriers in HYP mode count as disabled until HYP's own control
    // register enables them.
    return (midr & CPUID_SCHEME) != CPUID_SCHEME || (control & CP15BEN) != 0;
}

// The two lists grow together, so an event and its address share an index.
void note(traced_cpu& cpu, uint32_t pc, const std::string& event) {
    cpu.trace.push_back(event);
    cpu.traced_at.push_back(pc);
}

void access_cp15(traced_cpu& cpu, uint32_t pc, uint32_t instruction) {
    const uint32_t opc1 = field(instruction, 21, 7);
    // Spells the register as opc1 (left out if 0), CRn, CRm, opc2. 0xee070f9a, for example, gives
    // c7,c10,4. These names are also the keys of `cp15` and `writes_ignored`.
    const std::string name = (opc1 != 0 ? std::to_string(opc1) + ",c" : "c") +
                             std::to_string(field(instruction, 16)) + ",c" +
                             std::to_string(field(instruction, 0)) + "," +
                             std::to_string(field(instruction, 5, 7));
    const auto reg = static_cast<int>(field(instruction, 12));
    if (opc1 == 4 && !in_hyp_mode(cpu))
        cpu.fault = name + " outside HYP mode";
    if ((name == "c7,c10,4" || name == "c7,c5,4") && !allows_cp15_barriers(cpu))
        cpu.fault = "the barrier " + name + " while CP15BEN is clear";
    // Bit 20 is clear for a write. Writes to an ignored register are still traced, but a later
    // read finds the old value.
    if (field(instruction, 20, 1) == 0) {
        note(cpu, pc, name + "=" + hex(cpu.get(reg)));
        if (!cpu.writes_ignored.contains(name))
            cpu.cp15[name] = cpu.get(reg);
    } else if (reg == PC) {
        note(cpu, pc, name + "?");
        // A read into PC sets only the flags, as loops that clean the cache until Z is set expect.
        // With `dirty_turns` at 2, two reads leave Z clear and the third sets it.
        const uint32_t flags = cpu.dirty_turns == 0 ? Z_FLAG : (cpu.dirty_turns--, 0);
        uc_reg_write(cpu.engine, UC_ARM_REG_APSR_NZCV, &flags);
    } else {
        // An ordinary read is not traced, unless it directly follows a traced access to the same
        // register. A read-back right after a write thus appears in the trace.
        if (!cpu.trace.empty() && cpu.trace.back().starts_with(name) &&
            cpu.traced_at.back() == pc - 4)
            note(cpu, pc, name + "?");
        cpu.set(reg, cpu.cp15[name]);
    }
}

/// Carries out a system instruction and returns where to go on; 0 for any other instruction.
uint32_t play(traced_cpu& cpu, uint32_t pc, uint32_t instruction) {
    const auto is = [&](uint32_t mask, uint32_t value) { return (instruction & mask) == value; };
    // Bound to the mode before the instruction; each mode has its own saved status.
    uint32_t& spsr = in_hyp_mode(cpu) ? cpu.spsr_hyp : cpu.spsr;
    const auto source = static_cast<int>(field(instruction, 0));
    if (is(0x0f000f10, 0x0e000f10)) { // MCR, MRC
        if (is_due(cpu, instruction))
            access_cp15(cpu, pc, instruction);
    } else if (is(0xffbf0fff, 0xe10f0000)) { // MRS
        // Bit 22 chooses between CPSR and SPSR.
        cpu.set(static_cast<int>(field(instruction, 12)), is(1 << 22, 0) ? cpu.cpsr : spsr);
    } else if (is(~15u, 0xe121f000)) { // MSR CPSR_c
        // Only the control byte changes, which holds the mode, the Thumb bit and the interrupt
        // masks. The flags live in Unicorn.
        cpu.cpsr = (cpu.cpsr & ~0xff) | (cpu.get(source) & 0xff);
    } else if (is(~15u, 0xe16ff000)) { // MSR SPSR_cxsf
        spsr = cpu.get(source);
    } else if (is(~15u, 0xe12ef300)) { // MSR ELR_hyp
        cpu.elr_hyp = cpu.get(source);
    } else if (instruction == 0xf57ff06f) {
        note(cpu, pc, "isb");
    } else if (instruction == 0xe1400070) {
        note(cpu, pc, "hvc");
        // A call from within HYP mode uses another vector than one from a lower mode. With the
        // vector base at 0x40001000, a call from SVC mode goes on at 0x40001014.
        const uint32_t slot = in_hyp_mode(cpu) ? 0x08 : 0x14;
        cpu.elr_hyp = pc + 4;
        // Saved before the mode changes, since eret restores the caller's mode from here.
        cpu.spsr_hyp = cpu.cpsr;
        cpu.cpsr = (cpu.cpsr & ~0x1f) | 0x1a;
        return (cpu.cp15["4,c12,c0,0"] & ~31) + slot;
    } else if (instruction == 0xe160006e) {
        note(cpu, pc, "eret");
        cpu.cpsr = cpu.spsr_hyp;
        return cpu.elr_hyp;
    } else {
        // Zero can mean "not ours" because the image is not expected to go on at address 0.
        return 0;
    }
    return pc + 4;
}

void before_instruction(uc_engine* engine, uint64_t pc, uint32_t, void* context) {
    auto& cpu = *static_cast<traced_cpu*>(context);
    uint32_t instruction;
    uc_mem_read(engine, pc, &instruction, sizeof(instruction));
    // A branch to itself is how code halts; without the stop it would spin up to the instruction
    // limit.
    if (instruction == BRANCH_TO_ITSELF)
        uc_emu_stop(engine);
    else if (const uint32_t next = play(cpu, pc, instruction))
        cpu.set(PC, next);
}

void before_access(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                   void* context) {
    auto& cpu = *static_cast<traced_cpu*>(context);
    (type == UC_MEM_WRITE ? cpu.writes : cpu.reads).push_back(address);
    // Accesses of more than 4 bytes need only word alignment: 8 bytes at 0x1004 pass, 4 bytes at
    // 0x1002 do not.
    if (address % std::min(size, 4) != 0)
        cpu.fault = "unaligned access to " + hex(address);
}

} // namespace

traced_cpu::traced_cpu(const packed_image& loaded, uint32_t address)
    : image(loaded), base(address) {
    require(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine) == UC_ERR_OK, "no Unicorn");
    uc_ctl_set_cpu_model(engine, UC_CPU_ARM_CORTEX_A15);
    uc_hook hook;
    // A range whose start, 1, lies above its end, 0, means every address. The hooks hold `this`,
    // so the object must stay where it is.
    uc_hook_add(engine, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(before_instruction), this, 1,
                0);
    uc_hook_add(engine, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(before_access), this, 1, 0);
    // These values put the core in the CPUID scheme with CP15BEN set, so barriers are allowed at
    // first outside HYP mode.
    cp15 = {{"c0,c0,0", 0x412fc0f1},
            {"c0,c0,1", 0x8444c004},
            {"c0,c1,4", 0x10201105},
            {"c1,c0,0", 0x00c50078}};

    // What lies behind the file is not zero, and no register is.
    write(base, image.file + bytes(image["heap_end"] - image.file.size(), 0xa5));
    map(RETURN_ADDRESS, 4);
    for (int reg = 0; reg < SP; reg++)
        set(reg, 0x5a5a5a00 + 16 * reg);
    set(SP, address_of("stack_top"));
}

traced_cpu::~traced_cpu() {
    uc_close(engine);
}

// Maps whole MiBs and remembers them, as Unicorn refuses to map a place twice. 0x2000 bytes at
// 0x400ff000 touch MiBs 0x400 and 0x401.
void traced_cpu::map(uint32_t address, uint32_t size) {
    for (uint32_t mib = address / MIB; mib <= (address + size - 1) / MIB; mib++) {
        if (mapped_mibs.insert(mib).second)
            uc_mem_map(engine, uint64_t{mib} * MIB, MIB, UC_PROT_ALL);
    }
}

void traced_cpu::write(uint32_t address, const bytes& data) {
    map(address, data.size());
    require(uc_mem_write(engine, address, data.data(), data.size()) == UC_ERR_OK, "cannot write");
}

// Unlike write(), this maps nothing, so reading a place that was never mapped throws.
bytes traced_cpu::read(uint32_t address, uint32_t size) const {
    bytes data(size);
    require(uc_mem_read(engine, address, data.data(), size) == UC_ERR_OK, "cannot read");
    return data;
}

uint32_t traced_cpu::get(int reg) const {
    uint32_t value;
    uc_reg_read(engine, unicorn_register(reg), &value);
    return value;
}

void traced_cpu::set(int reg, uint32_t value) {
    uc_reg_write(engine, unicorn_register(reg), &value);
}

uint32_t traced_cpu::run(uint32_t start, uint32_t end) {
    // Reaching this limit is no error to Unicorn. The caller has to compare the returned PC with
    // the expected end, as call() does.
    constexpr size_t MOST_INSTRUCTIONS = 20'000'000;
    const uc_err error = uc_emu_start(engine, start, end, 0, MOST_INSTRUCTIONS);
    require(error == UC_ERR_OK, std::string(uc_strerror(error)) + " at " + hex(get(PC)));
    require(fault.empty(), fault);
    return get(PC);
}

uint32_t traced_cpu::call(const std::string& routine, const std::vector<uint32_t>& arguments,
                          const std::vector<int>& kept) {
    for (int reg = 0; const uint32_t argument : arguments)
        set(reg++, argument);
    // Noted after the arguments are set, so a kept register that carries an argument must still
    // hold it on return.
    std::map<int, uint32_t> before;
    for (const int reg : kept)
        before[reg] = get(reg);
    set(LR, RETURN_ADDRESS);
    require(run(address_of(routine), RETURN_ADDRESS) == RETURN_ADDRESS,
            routine + " did not return");
    for (const auto& [reg, value] : before)
        require(get(reg) == value, routine + " changed r" + std::to_string(reg));
    return get(0);
}

// Empties both lists, so the next trace covers only what runs after this.
std::string traced_cpu::take_trace() {
    std::string text;
    for (const std::string& event : trace)
        text += (text.empty() ? "" : " ") + event;
    trace.clear();
    traced_at.clear();
    return text;
}
