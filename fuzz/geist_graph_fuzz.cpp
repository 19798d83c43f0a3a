// The geist graph reader on a whole graph resource, in an emulator holding a two-bone skeleton,
// then a run of a few frames over what it loaded, so every opcode executes on the ids it was given.
#include "fuzz/fuzz_target.hpp"
#include "src/geist/geist_emulator.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"

namespace {

using namespace ombrel;

constexpr std::uint32_t FRAMES = 3;

// Every opcode type the reader knows.
constexpr std::uint32_t OPCODE_TYPES[] = {
    0xCC713F4C, 0x5215AAEF, 0xE511BEA8, 0x7B752B0B, 0xB4210FC2, 0xC98F3993, 0x68FA132F, 0xF63FE48B, 0x728B6C6B,
    0xA67C657A, 0x0B267B15, 0x926429E0, 0x52EF54C7, 0x297C98F1, 0x77B281AD, 0xB469456F, 0xFC7A9C25, 0x28E44688,
};

std::vector<quarn::Bone> skeleton() {
    std::vector<quarn::Bone> bones(2);
    bones[0].name = "hips";
    bones[1].name = "spine";
    bones[1].parent = 0;
    bones[1].local_position = {0, 1, 0};
    return bones;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GeistEmulator emulator;
    emulator.set_skeleton(skeleton());
    quarn::ByteCursor cursor(std::vector<std::uint8_t>(data, data + size));
    if (!emulator.load_graph(cursor)) return 0;
    emulator.frame_count = FRAMES;
    (void)emulator.run();
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    // Variables of every kind, ids 1 to 4; each opcode takes the most constants and operands any
    // type reads, so every type decodes.
    fixtures::GeistGraph graph;
    graph.variables = {{0x10, 3, 1, "position"},
                       {0x20, 4, 2, "orientation"},
                       {0x30, 1, 3, "weight"},
                       {0x40, 2, 4, "angle"},
                       {0x92425993, 3, 1, "origin"}};
    for (std::uint32_t type : OPCODE_TYPES) {
        graph.opcodes.push_back({type, {0, 0, 0.6f, 0.8f, 1, 0.5f, 0}, {1, 2, 1, 2, 2, 3, 1, 2, 1, 2, 1, 4}});
    }
    graph.joints = {{"Hips", 1, 0xFFFFFFF4, 2}, {"Spine", 0xFFFFFFF0, 3, 0xFFFFFFF8}, {"spine"}};
    return {fixtures::geist_graph_resource({}).bytes, fixtures::geist_graph_resource(graph).bytes};
}
