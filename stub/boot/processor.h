// The stub's only view of the processor.
#pragma once

#include <cstdint>

extern "C" {
uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr(); ///< in HYP mode only
uint32_t read_id_mmfr0();
}
