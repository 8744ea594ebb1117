# The front door. CMake and Ninja do the work, in two folders: build/arm and build/host.

KERNEL =
ZERO_FILL = 0
OUT = build/tuvol.img
BOARD =
LIBFDT =
FUZZ_SECONDS = 60

# These reach the tools through the environment as they were typed, a '$' included.
$(foreach name,KERNEL ZERO_FILL OUT BOARD,$(eval override export $(name) := $$(value $(name))))
export ARM_BUILD = build/arm
export ELF = build/tuvol.elf

SAMPLE_KERNEL = $(ARM_BUILD)/sample_kernel.bin
FUZZERS = xz ram_start load_options

.PHONY: run test image lint fuzz bench clean packages arm host

run: arm
	@KERNEL="$${KERNEL:-$(SAMPLE_KERNEL)}" tools/pack-image
	@tools/run-image $(if $(KERNEL),,--expect 'Sample kernel entered') "$$OUT"

test: arm host
	@ninja -C build/host
	@ctest --test-dir build/host --parallel "$$(nproc)" --output-on-failure --no-tests=error

image: arm
	@tools/pack-image
	@echo "Packed $$KERNEL into $$OUT"

lint: arm host
	@tools/lint

fuzz: host
	@ninja -C build/host $(FUZZERS:%=%_fuzz)
	@tools/fuzz $(FUZZ_SECONDS) $(FUZZERS)

bench: arm host
	@tools/fetch-armel $(ARM_BUILD)/armel liblzma-dev
	@ninja -C $(ARM_BUILD) liblzma_boot
	@ninja -C build/host bench
	@[ -n "$$KERNEL" ] || tools/fetch-armel $(ARM_BUILD)/armel cpp-12
	@build/host/bench "$${KERNEL:-$(ARM_BUILD)/armel/cpp-12/usr/lib/gcc/arm-linux-gnueabi/12/cc1}"

clean:
	rm -rf build

packages:
	@tools/install-packages

arm: packages
	@CMAKE_TOOLCHAIN_FILE=cmake/arm-toolchain.cmake \
		cmake -B $(ARM_BUILD) -G Ninja -DLIBFDT='$(abspath $(LIBFDT))' >/dev/null
	@ninja -C $(ARM_BUILD)

host: packages
	@cmake -B build/host -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
		-DARM_BUILD='$(abspath $(ARM_BUILD))' >/dev/null
