/*
 * Runs shell commands for the tests, and gives them files and memory to work with. A command is
 * forked with one socket as its input and output, and the parent then alternates between
 * collecting output and asking a watcher what to type or whether to stop. The compiler helpers put
 * their input into scratch files and take the result from that same output. Scratch files share
 * one folder per process, made on first use. Failures are thrown through require().
 */
#include "tests/support/host.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/address.h"

namespace {

// Time for one whole command, measured on the steady clock so that setting the system's time
// cannot change it.
constexpr std::chrono::seconds DEADLINE{120};

// mkdtemp() replaces the six X in `path` itself, so the member holds the real name afterwards. The
// one object is static in scratch_path(), which is why the folder goes when the process exits
// normally.
struct scratch_folder {
    std::string path = std::filesystem::temp_directory_path() / "tuvol-XXXXXX";
    bool keep = getenv("KEEP_TEST_FILES") != nullptr;

    scratch_folder() { require(mkdtemp(path.data()) != nullptr, "cannot make " + path); }
    ~scratch_folder() {
        if (!keep)
            std::filesystem::remove_all(path);
    }
};

/// Starts a command in a process group of its own, with one socket for all three streams.
pid_t start(const std::string& command, int& socket) {
    int ends[2];
    require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "no socket");
    const pid_t child = fork();
    require(child >= 0, "cannot fork");
    if (child == 0) {
        // The child's number becomes the group's number, so that run_command() can kill the shell
        // and its descendants with kill(-child).
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // an interrupted test leaves no emulator spinning
        // The copies lack the close-on-exec flag that both ends were made with, so only the three
        // streams survive into the command.
        for (int stream = 0; stream < 3; stream++)
            dup2(ends[1], stream);
        execl("/bin/bash", "bash", "-c", command.c_str(), nullptr);
        // Reached only if bash could not be started. A normal exit would run the parent's
        // destructors in the child and delete the scratch folder.
        _exit(127);
    }
    // While the parent held this end open, read() would never report the end of the output.
    close(ends[1]);
    socket = ends[0];
    return child;
}

enum class ending { finished, stopped, late };

// Each round waits for output, passes everything collected so far to the watcher and sends what it
// wants typed. Without a watcher it only collects.
ending converse(int socket, const output_watcher& watch, std::string& output) {
    const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable = {socket, POLLIN, 0};
        // The wait is cut at 100 ms so that the watcher is asked even when the command is silent;
        // qemu_machine::run() needs that to stop by the clock.
        if (poll(&readable, 1, 100) == 1) {
            char piece[4096];
            const ssize_t size = read(socket, piece, sizeof(piece));
            if (size <= 0)
                return ending::finished;
            output.append(piece, size);
        }
        std::string input;
        if (watch && !watch(output, input))
            return ending::stopped;
        // The command may have gone since the last read, and without the flag a SIGPIPE would end
        // the test program.
        send(socket, input.data(), input.size(), MSG_NOSIGNAL);
    }
    return ending::late;
}

} // namespace

// Only makes up the name. The counter keeps equal names apart, as in 1-kernel and 2-kernel.
std::string scratch_path(const std::string& name) {
    static const scratch_folder folder;
    static int count = 0;
    return folder.path + "/" + std::to_string(++count) + "-" + name;
}

bytes read_file(const std::string& path) {
    bytes data(std::filesystem::file_size(path));
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(data.data()), std::ssize(data));
    require(file.good(), "cannot read " + path);
    return data;
}

void write_file(const std::string& path, const bytes& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), std::ssize(data));
    // The flush comes first because a full disk may show only when the buffered bytes are really
    // written.
    require(file.flush().good(), "cannot write " + path);
}

std::string scratch_file(const std::string& name, const bytes& data) {
    std::string path = scratch_path(name);
    write_file(path, data);
    return path;
}

// Inside single quotes the shell leaves everything alone but the quote itself, which has to be
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shell_word(const std::string& word) {
    std::string text = "'";
    for (const char letter : word)
        text += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    return text + "'";
}

command_result run_command(const std::string& command, const output_watcher& watch) {
    int socket;
    const pid_t child = start(command, socket);
    std::string output;
    const ending how = converse(socket, watch, output);
    if (how != ending::finished)
        kill(-child, SIGKILL);
    int status;
    // Reaps the child before anything is thrown, so a late command leaves neither a zombie nor an
    // open socket.
    waitpid(child, &status, 0);
    close(socket);
    require(how != ending::late, "past the deadline: " + command + "\n" + output);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string output_of(const std::string& command) {
    const command_result result = run_command(command);
    require(result.status == 0, "failed: " + command + "\n" + result.output);
    return result.output;
}

bytes compile_tree(const std::string& source) {
    const std::string file = scratch_file("tree.dts", ascii("/dts-v1/;" + source));
    // Errors and output share one socket, so a warning from dtc would end up inside the binary
    // tree; -qq silences warnings.
    return ascii(output_of("dtc -qq -I dts -O dtb " + file));
}

std::string decompile_tree(const bytes& tree) {
    // Sorting makes two trees compare equal as text when they differ only in the order of nodes
    // and properties.
    return output_of("dtc -qq --sort -I dtb -O dts " + scratch_file("tree.dtb", tree));
}

uint8_t* map_low_memory(uint32_t address, uint32_t size) {
    void* memory = mmap(pointer_to(address), size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // Kernels that do not know MAP_FIXED_NOREPLACE take the address as a mere hint, so success
    // alone does not prove the place. The mapping is not undone here.
    require(memory == pointer_to(address), "cannot map memory at " + hex(address));
    return static_cast<uint8_t*>(memory);
}
