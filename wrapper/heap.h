// The decoder's heap. Blocks are carved in order, and come back all at once with the last release.
#pragma once

#include <cstdint>

#include "lib/hooks.h"

extern uint32_t heap_base;
extern uint32_t heap_limit;
extern uint32_t heap_next; ///< 0 until the first request
extern int32_t heap_live_count;
