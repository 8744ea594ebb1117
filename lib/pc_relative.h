// Compiled in front of all code that runs before the global offset table is adjusted. The compiler
// reaches a hidden symbol relative to the program counter; -fvisibility alone would leave out the
// symbols that a file only declares.
#pragma once

#pragma GCC visibility push(hidden)
