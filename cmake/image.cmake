# All of the image but its kernel, which tools/pack-image adds; and the ARM programs around it.
enable_language(ASM)

# Unaligned accesses fault with the MMU off and in uncached memory. libfdt's enums are ints.
set(ARM_FLAGS
    -march=armv7-a -marm -mfloat-abi=soft -mno-unaligned-access -fno-short-enums
    -ffreestanding -fno-exceptions -fPIC -Os -g ${WARNINGS} -Wa,--fatal-warnings)
set(EARLY_FLAGS -include lib/pc_relative.h)
add_compile_options(${ARM_FLAGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
add_link_options(-nostdlib LINKER:--fatal-warnings,-z,noexecstack)

# A board's boot_output_char is compiled by the packer, and can be called before the fix-up.
string(JOIN " " board_flags ${ARM_FLAGS} ${EARLY_FLAGS} -std=gnu++20)
file(CONFIGURE OUTPUT board.flags CONTENT "${board_flags}\n")

set(ARMEL ${CMAKE_BINARY_DIR}/armel)

# libfdt's headers are the same for every architecture; the copies keep the host's others away.
set(LIBFDT "" CACHE FILEPATH "An ARM-state, soft-float libfdt.a to use in place of Debian's")
set(fdt_archive ${LIBFDT})
if(NOT fdt_archive)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-armel ${ARMEL} libfdt-dev
        COMMAND_ERROR_IS_FATAL ANY)
    set(fdt_archive ${ARMEL}/libfdt-dev/usr/lib/arm-linux-gnueabi/libfdt.a)
endif()
configure_file(${fdt_archive} libfdt.a COPYONLY)
foreach(header fdt.h libfdt.h libfdt_env.h)
    configure_file(/usr/include/${header} libfdt/${header} COPYONLY)
endforeach()
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/libfdt)

# The stub is smallest as one unit, with nothing hoisted out of its loops. [[gnu::used]] keeps a
# routine that nothing in the unit calls.
add_library(stub OBJECT ${STUB_SOURCES})
set_target_properties(stub PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
target_compile_options(stub PRIVATE ${EARLY_FLAGS} -fwhole-program -fno-move-loop-invariants)

# The compiled code that runs before the global offset table is adjusted and the zero area cleared.
add_library(early STATIC
    lib/bytes.cpp lib/string.cpp wrapper/halt.cpp wrapper/ram_start.cpp $<TARGET_OBJECTS:stub>)
target_compile_options(early PRIVATE ${EARLY_FLAGS})

file(GLOB_RECURSE assembly CONFIGURE_DEPENDS lib/*.S wrapper/*.S stub/*.S)
add_library(wrapper STATIC image/header.S ${assembly}
    wrapper/heap.cpp wrapper/unpack.cpp wrapper/xz_unpack.cpp ${XZ_SOURCES})

# The loops that see every byte of the kernel are compiled for speed. The passes that are turned off
# add spills and copies to the range decoder. Scheduling after register allocation stays on; and the
# late if-conversion would only make every bit pay for a refill that one in ten needs.
set_property(SOURCE lib/xz/crc32.cpp lib/xz/arm_filter.cpp PROPERTY COMPILE_OPTIONS -O2
    -fno-section-anchors)
set_property(SOURCE lib/xz/lzma.cpp PROPERTY COMPILE_OPTIONS -O2
    -fno-if-conversion2 -fno-ivopts -fno-schedule-insns -fno-tree-cselim -fno-tree-dominator-opts
    -fno-tree-forwprop -fno-tree-loop-ivcanon -fno-tree-sink)

add_custom_command(OUTPUT image.ld
    COMMAND ${CMAKE_ASM_COMPILER} -E -P -x c -I${PROJECT_SOURCE_DIR}
            ${PROJECT_SOURCE_DIR}/image/image.ld -o image.ld
    DEPENDS image/image.ld image/layout.h VERBATIM)
add_custom_target(linker_script ALL DEPENDS image.ld)

# Builds NAME.bin, a raw program that starts at its first byte.
function(add_raw_program name)
    add_executable(${name} ${ARGN})
    target_link_options(${name} PRIVATE LINKER:--entry=0)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} -O binary ${name} ${name}.bin BYPRODUCTS ${name}.bin VERBATIM)
endfunction()

add_raw_program(sample_kernel sample/kernel.S)
add_raw_program(test_loader tests/arm/loader.S)
add_raw_program(test_pci_probe tests/arm/pci_probe.S)

# What the benchmark compares with. `make bench` fetches the archive; the header is the host's.
add_raw_program(liblzma_boot EXCLUDE_FROM_ALL bench/liblzma_start.S bench/liblzma_boot.cpp)
target_compile_options(liblzma_boot PRIVATE -idirafter/usr/include)
target_link_libraries(liblzma_boot ${ARMEL}/liblzma-dev/usr/lib/arm-linux-gnueabi/liblzma.a early)
target_link_options(liblzma_boot PRIVATE -T ${PROJECT_SOURCE_DIR}/bench/liblzma_boot.ld)
