#pragma once

/// Must run before the first call into libfdt: see stack_guard.S.
extern "C" void bind_stack_guard();
