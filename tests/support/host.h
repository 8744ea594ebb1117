// Files, other programs and low memory on the machine that runs the tests.
#pragma once

#include <functional>

#include "tests/support/data.h"

/// A path that nothing has yet, in a folder that goes with the process.
std::string scratch_path(const std::string& name);

bytes read_file(const std::string& path);
void write_file(const std::string& path, const bytes& data);
std::string scratch_file(const std::string& name, const bytes& data);

/// Quotes a text for the shell.
std::string shell_word(const std::string& word);

struct command_result {
    int status;         ///< -1 if the command was stopped
    std::string output; ///< both streams
};

/// Sees all the output so far. It may type to the command, and stops it by returning false.
using output_watcher = std::function<bool(const std::string& output, std::string& input)>;

/// Runs a shell command; throws if it is still running at the deadline.
command_result run_command(const std::string& command, const output_watcher& watch = {});

/// The output of a command that has to succeed.
std::string output_of(const std::string& command);

/// What dtc makes of a tree's source, and back.
bytes compile_tree(const std::string& source);
std::string decompile_tree(const bytes& tree);

/// Maps memory at an address below 2 GiB, for code that keeps addresses in 32 bits.
uint8_t* map_low_memory(uint32_t address, uint32_t size);
