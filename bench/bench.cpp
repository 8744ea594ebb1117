// Counts the instructions from the image's first byte to the kernel's, and those that liblzma needs
// for the same stream. Usage: bench PROGRAM, which goes behind the sample kernel as the payload.
#include <cstdio>

#include "tests/support/image.h"
#include "tests/support/qemu.h"

namespace {

constexpr uint32_t KERNEL_ADDRESS = 0x48008000;
constexpr uint32_t IMAGE_ADDRESS = 0x4c000000;
constexpr uint32_t LIBLZMA_ADDRESS = 0x50000000; // as in liblzma_boot.ld

/// Each instruction takes a nanosecond of the machine's time, and its timer runs at 62.5 MHz.
constexpr uint64_t INSTRUCTIONS_PER_TICK = 16;

uint64_t count_instructions(const packed_image& image, const loader_orders& orders) {
    qemu_machine machine(virt_board());
    machine.write(IMAGE_ADDRESS, image.file);
    machine.write(LIBLZMA_ADDRESS, arm_program("liblzma_boot"));
    const uint32_t start = machine.run_loader(orders, "-icount shift=0,sleep=off").start_ticks;
    return (machine.checked_entry(image.kernel, SVC_MODE).ticks - start) * INSTRUCTIONS_PER_TICK;
}

void run_benchmark(const std::string& program) {
    const packed_image image = pack_image(arm_program("sample_kernel") + read_file(program));
    const uint32_t stream_size = image["kernel_unpacked_size"] - image["packed_kernel"];
    const uint64_t ours = count_instructions(image, {.pc = IMAGE_ADDRESS});
    const uint64_t theirs = count_instructions(image, {.r0 = IMAGE_ADDRESS + image["packed_kernel"],
                                                       .r1 = stream_size,
                                                       .r2 = KERNEL_ADDRESS,
                                                       .pc = LIBLZMA_ADDRESS});
    const auto ratio = [](uint64_t a, uint64_t b) {
        return static_cast<double>(a) / static_cast<double>(b);
    };
    const size_t size = image.kernel.size();
    printf("payload           %zu bytes, packed to %u\n", size, stream_size);
    printf("this image        %lu instructions, %.1f a byte\n", ours, ratio(ours, size));
    printf("liblzma           %lu instructions, %.1f a byte\n", theirs, ratio(theirs, size));
    printf("ratio             %.3f\n", ratio(ours, theirs));
    printf("wrapper and stub  %u bytes of code and read-only data\n",
           image["packed_kernel"] - image["boot_entry"]);
}

} // namespace

int main(int argc, char** argv) {
    try {
        require(argc == 2, "usage: bench PROGRAM");
        run_benchmark(argv[1]);
        return 0;
    } catch (const std::exception& error) {
        fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
