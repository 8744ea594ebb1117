// Builds a tree out of the input, with any mix of the properties that matter, and may damage it.
#include <fuzzer/FuzzedDataProvider.h>
#include <libfdt.h>

#include "tests/support/data.h"
#include "wrapper/ram_start.h"

namespace {

constexpr int TREE_ROOM = 8192;

// Adds up to three properties, so a node can carry the same name twice. A value is up to 40
// arbitrary bytes, unless a step below puts a well-formed one in its place.
void add_properties(void* tree, FuzzedDataProvider& input) {
    for (int count = input.ConsumeIntegralInRange(0, 3); count != 0; count--) {
        const char* name = input.PickValueInArray<const char*>(
            {"#address-cells", "#size-cells", "tuvol,usable-memory-range", "device_type",
             "tuvol,usable-memory", "reg"});
        bytes value = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange(0, 40));
        // Random bytes would seldom give a cell count that fits a "reg", so the input can choose
        // one big-endian cell from 0 to 3 instead.
        if (name[0] == '#' && input.ConsumeBool())
            value = {0, 0, 0, input.ConsumeIntegralInRange<uint8_t>(0, 3)};
        if (name[0] == 'd' && input.ConsumeBool())
            value = ascii("memory") + bytes(1);
        fdt_property(tree, name, value.data(), static_cast<int>(value.size()));
    }
}

// Nodes at depth 2 get no children, so a tree has at most 1 + 4 + 16 = 21 nodes and 63 properties.
// That is about 3.6 KB of structure, which TREE_ROOM holds with ease.
void add_node(void* tree, FuzzedDataProvider& input, const char* name, int depth) {
    fdt_begin_node(tree, name);
    add_properties(tree, input);
    for (int count = depth < 2 ? input.ConsumeIntegralInRange(0, 4) : 0; count != 0; count--)
        add_node(tree, input, input.ConsumeBool() ? "chosen" : "memory", depth + 1);
    fdt_end_node(tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Keeps the top five bits: 0x4fffffff becomes 0x48000000. A multiple of 128 MiB also meets the
    // 2 MiB alignment required below.
    const uint32_t default_start = input.ConsumeIntegral<uint32_t>() & 0xf8000000;
    bytes tree(TREE_ROOM);
    fdt_create(tree.data(), TREE_ROOM);
    fdt_finish_reservemap(tree.data());
    add_node(tree.data(), input, "", 0);
    require(fdt_finish(tree.data()) == 0, "the tree outgrew its room");
    tree = slice(tree, 0, fdt_totalsize(tree.data()));

    // The loader is trusted with the tree's size, so damage spares that.
    constexpr size_t FIRST_DAMAGED = offsetof(fdt_header, off_dt_struct);
    // The mask may be 0, which leaves the tree as it was.
    if (input.ConsumeBool())
        tree[input.ConsumeIntegralInRange(FIRST_DAMAGED, tree.size() - 1)] ^=
            input.ConsumeIntegral<uint8_t>();

    const bytes before = tree;
    const uint32_t start = dt_usable_ram_start(default_start, tree.data());
    require(start % (2 * MIB) == 0, "a start that is not aligned");
    require(tree == before, "the tree has changed");
    return 0;
}
