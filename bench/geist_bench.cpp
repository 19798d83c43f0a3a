// The geist emulator: opcode execution, the frame-by-frame run of a graph and key interpolation.
// The graph has 200 joints in chains of depth 30, each bound to a position and an orientation
// variable, and 1,000 opcodes cycling through all eighteen types with operands drawn at random
// from the variables of the kinds they read.
//
// geist_export_largest_accepted_run loads a body of no tracks for the most joints an entry may
// record over the most frames (80 joints bound in position and orientation, 160 keys a frame,
// just within the 10 Mi keys of an entry), runs it and writes the kelp file;
// geist_export_largest_accepted_run_keyed does the same for a body keying each joint's
// orientation on every frame;
// geist_export_96_tracks_over_all_frames does the same for a body of 96 tracks keyed on the first
// and the last frame, interpolated on all between for a run that records few keys, about the most
// interpolation the work bound lets such an entry make.
//
// geist_export_shipped/<shape> exports an entry of a size a game ships (an ordinary character's
// dense animations and motion sets, character_geist_entries.hpp) as a user's export does, writing
// its kelp files; each must be exported, in about the time its output needs.
//
// geist_hostile/<case> loads and runs each hostile entry (hostile_geist_entries.hpp) as the export
// would, without writing; its label is how it ended. The aim: a refusal within about 2 s, a load
// and run within about 10 s. Those whose graphs' keys were chosen to share one bucket of a table
// hashed by std::hash come with their twins of spread keys (chosen_key_geist_entries), which they
// must cost about alike.
//
// Each peak_rss_mb is the process's resident high mark over the benchmark, from what it held
// before; the aim is below 500 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_opcode.hpp"
#include "src/tests/fixtures/character_geist_entries.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"
#include "src/tests/fixtures/peak_memory.hpp"

namespace {

using namespace ombrel;

constexpr std::uint32_t JOINTS = 200;
constexpr std::uint32_t DEPTH = 30;
constexpr std::uint32_t OPCODES = 1000;
constexpr std::uint16_t FLOATS = 100;
constexpr std::uint16_t ANGLES = 50;

// Variable ids: positions, then orientations, then floats, then angles.
constexpr std::uint16_t FIRST_ORIENTATION = JOINTS;
constexpr std::uint16_t FIRST_FLOAT = 2 * JOINTS;
constexpr std::uint16_t FIRST_ANGLE = FIRST_FLOAT + FLOATS;

struct OpcodeShape {
    std::uint32_t hash;
    std::vector<float> constants;
    const char* operands;  // v Vector3, q Quaternion, f Float, a Angle
};

const OpcodeShape SHAPES[] = {
    {0xCC713F4C, {}, "vv"},
    {0x5215AAEF, {}, "qq"},
    {0xE511BEA8, {0.1f, 0.2f, 0.3f}, "v"},
    {0x7B752B0B, {0.5f, 0.5f, 0.5f, 0.5f}, "q"},
    {0xB4210FC2, {}, "vvvq"},
    {0xC98F3993, {0, 0, 0.6f, 0.8f, 0.2f, 0, 0}, "vqvqqfvqvqvq"},
    {0x68FA132F, {}, "qqq"},
    {0xF63FE48B, {}, "qqq"},
    {0x728B6C6B, {}, "qqfq"},
    {0xA67C657A, {}, "qvvav"},
    {0x0B267B15, {}, "qvvv"},
    {0x926429E0, {}, "qvvv"},
    {0x52EF54C7, {}, "vvfv"},
    {0x297C98F1, {0, 0.6f, 0, 0.8f}, "qq"},
    {0x77B281AD, {}, ""},
    {0xB469456F, {0, 1, 0}, "qvv"},
    {0xFC7A9C25, {1.0f, 1.0f}, "vvvqqvv"},
    {0x28E44688, {1, 0, 0, 1, 0, 0, 0.5f}, "qqq"},
};

std::vector<quarn::Bone> skeleton() {
    std::vector<quarn::Bone> bones(JOINTS);
    for (std::uint32_t i = 0; i < JOINTS; ++i) {
        bones[i].name = "joint_" + std::to_string(i);
        bones[i].parent = i % DEPTH == 0 ? -1 : static_cast<std::int32_t>(i - 1);
        bones[i].local_position = {0, 1, 0};
    }
    return bones;
}

std::vector<std::uint8_t> graph_resource() {
    fixtures::GeistGraph graph;
    for (std::uint16_t i = 0; i < JOINTS; ++i) {
        graph.variables.push_back({0x10000u + i, 3, i});
        graph.variables.push_back({0x20000u + i, 4, static_cast<std::uint16_t>(FIRST_ORIENTATION + i)});
        graph.joints.push_back({"Joint_" + std::to_string(i), i, 0xFFFFFFF4, std::uint32_t(FIRST_ORIENTATION + i)});
    }
    for (std::uint16_t i = 0; i < FLOATS; ++i)
        graph.variables.push_back({0x30000u + i, 1, std::uint16_t(FIRST_FLOAT + i)});
    for (std::uint16_t i = 0; i < ANGLES; ++i)
        graph.variables.push_back({0x40000u + i, 2, std::uint16_t(FIRST_ANGLE + i)});

    std::mt19937 random(7);
    auto pick = [&random](std::uint32_t first, std::uint32_t count) {
        return first + std::uniform_int_distribution<std::uint32_t>(0, count - 1)(random);
    };
    for (std::uint32_t i = 0; i < OPCODES; ++i) {
        const OpcodeShape& shape = SHAPES[i % std::size(SHAPES)];
        fixtures::GeistGraphOpcode opcode{shape.hash, shape.constants, {}};
        for (const char* kind = shape.operands; *kind; ++kind) {
            switch (*kind) {
                case 'v': opcode.operands.push_back(pick(0, JOINTS)); break;
                case 'q': opcode.operands.push_back(pick(FIRST_ORIENTATION, JOINTS)); break;
                case 'f': opcode.operands.push_back(pick(FIRST_FLOAT, FLOATS)); break;
                case 'a': opcode.operands.push_back(pick(FIRST_ANGLE, ANGLES)); break;
            }
        }
        graph.opcodes.push_back(std::move(opcode));
    }
    return fixtures::geist_graph_resource(graph).bytes;
}

GeistEmulator loaded_emulator() {
    GeistEmulator emulator;
    emulator.set_skeleton(skeleton());
    quarn::ByteCursor cursor(graph_resource());
    if (!emulator.load_graph(cursor)) std::abort();
    for (std::uint16_t i = 0; i < FLOATS; ++i) emulator.set_float_key(0, 0x30000u + i, 0.5f);
    return emulator;
}

void geist_execute_1000_opcodes_200_joints(benchmark::State& state) {
    GeistEmulator emulator = loaded_emulator();
    emulator.frame_count = 1;
    emulator.run();
    for (auto _ : state) {
        for (const auto& opcode : emulator.opcodes) opcode->execute(emulator);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_opcode"] = benchmark::Counter(
        static_cast<double>(OPCODES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(geist_execute_1000_opcodes_200_joints);

void geist_run_10000_frames(benchmark::State& state) {
    constexpr std::uint32_t FRAMES = 10000;
    GeistEmulator emulator = loaded_emulator();
    for (std::uint32_t f = 0; f < FRAMES; f += 8) {
        for (std::uint16_t i = 0; i < JOINTS; i += 4) emulator.set_vector3_key(f, 0x10000u + i, {float(f), 0, 0});
    }
    emulator.interpolate_keys();
    emulator.frame_count = FRAMES;
    for (auto _ : state) {
        quarn::Animation animation = emulator.run();
        benchmark::DoNotOptimize(animation);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(FRAMES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(geist_run_10000_frames)->Unit(benchmark::kMillisecond)->Iterations(2);

void geist_interpolate_2000_variables_20000_frames(benchmark::State& state) {
    constexpr std::uint32_t VARIABLES = 2000;
    constexpr std::uint32_t FRAMES = 20000;
    for (auto _ : state) {
        state.PauseTiming();
        GeistEmulator emulator;
        for (std::uint32_t f = 0; f <= FRAMES; f += 8) {
            for (std::uint32_t v = 0; v < VARIABLES; ++v) {
                if (v % 2 == 0) {
                    emulator.set_float_key(f, v, float(f + v));
                } else {
                    emulator.set_quaternion_key(f, v, {0, 0, std::sin(f * 0.01f), std::cos(f * 0.01f)});
                }
            }
        }
        state.ResumeTiming();
        emulator.interpolate_keys();
        benchmark::DoNotOptimize(emulator.keys);
        state.PauseTiming();
        emulator = GeistEmulator();
        state.ResumeTiming();
    }
}
BENCHMARK(geist_interpolate_2000_variables_20000_frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// Loads `body` in `game`, runs it and writes the kelp file as the export does, the loader's keys
// dropped first; reports the keys written and the process's peak memory.
void export_geist_body(benchmark::State& state, fixtures::GeistGame& game, const std::vector<std::uint8_t>& body) {
    std::uint64_t keys = 0;
    fixtures::reset_peak_memory();
    for (auto _ : state) {
        auto emulator = game.load(body, true, false);
        if (!emulator) {
            state.SkipWithError("the body was refused");
            return;
        }
        quarn::Animation animation = emulator->run();
        *emulator = GeistEmulator();
        keys = 0;
        for (const auto& curve : animation.curves) keys += curve.key_count();
        if (!std::move(animation).save(game.folder.path() / "largest")) state.SkipWithError("writing failed");
    }
    state.counters["keys"] = double(keys);
    state.counters["peak_rss_mb"] = double(fixtures::peak_memory()) / 1e6;
}

void geist_export_largest_accepted_run(benchmark::State& state) {
    fixtures::GeistGame game;
    game.set_identity(fixtures::many_joint_identity(80));
    export_geist_body(state, game, fixtures::geist_packed_body({.frame_count = 65535}).body);
}
BENCHMARK(geist_export_largest_accepted_run)->Unit(benchmark::kMillisecond)->Iterations(1);

void geist_export_largest_accepted_run_keyed(benchmark::State& state) {
    fixtures::GeistGame game;
    fixtures::GeistCharacter character{.identity = fixtures::many_joint_identity(80)};
    for (std::uint32_t j = 0; j < 80; ++j) {
        character.tracks.push_back({0x20000u + j, 4, fmt::format("orientation{}", j)});
    }
    game.set_identity(character.identity);
    export_geist_body(state, game, fixtures::geist_packed_body(fixtures::dense_packed_body(character, 65535)).body);
}
BENCHMARK(geist_export_largest_accepted_run_keyed)->Unit(benchmark::kMillisecond)->Iterations(1);

void geist_export_96_tracks_over_all_frames(benchmark::State& state) {
    constexpr std::uint32_t TRACKS = 96;
    constexpr std::uint16_t FRAMES = 65535;
    fixtures::GeistBlock block;
    for (std::uint32_t h = 0; h < TRACKS; ++h) {
        block.constant_tracks.push_back({0x50000u + h, {1, 0, 0, 0}});
        block.animated_tracks.push_back({0x50000u + h, {1, 0, 0, 0}});
    }
    block.constants[0] = fixtures::geist_values(std::vector<quarn::Vector3>(TRACKS, quarn::Vector3{}));
    fixtures::GeistSegmentRecord last{.first_frame = FRAMES, .frame_count = 1};
    last.types[0] = {std::vector<std::vector<std::uint8_t>>(TRACKS, std::vector<std::uint8_t>{0}),
                     fixtures::geist_values(std::vector<quarn::Vector3>(TRACKS, quarn::Vector3{1, 1, 1})),
                     {}};
    fixtures::GeistGame game;
    export_geist_body(
        state, game,
        fixtures::geist_packed_body({.frame_count = FRAMES, .blocks = {block}, .resident_segments = {{last}}}).body);
}
BENCHMARK(geist_export_96_tracks_over_all_frames)->Unit(benchmark::kMillisecond)->Iterations(1);

// An entry of a size a game ships (character_geist_entries.hpp), exported as a user's export does.
struct ShippedShape {
    const char* name;
    std::uint16_t joints;
    std::uint16_t frames;
    std::size_t motions = 0;          // 0: a "geistanim" entry
    std::size_t opcodes = 0;          // at least, in the character's graph
    std::size_t ends_keyed = 0;       // tracks keyed on the first and last frame only; 0: dense
    std::size_t model_bytes = 0;      // the character's model entry; 0: a small one
};

const ShippedShape SHIPPED_SHAPES[] = {
    {"geistanim_150_joints_10000_frames", 150, 10000},
    {"geistanim_200_joints_10000_frames", 200, 10000},
    {"geistanim_250_joints_10000_frames", 250, 10000},
    {"geistanim_250_joints_600_opcodes_2000_frames", 250, 2000, 0, 600},
    {"geistanim_200_tracks_interpolated_10000_frames", 200, 10000, 0, 0, 200},
    {"geistmotion_150_joints_40_motions_200_frames", 150, 200, 40},
    {"geistmotion_150_joints_60_motions_200_frames", 150, 200, 60},
    {"geistmotion_200_joints_40_motions_200_frames", 200, 200, 40},
    {"geistmotion_200_joints_60_motions_200_frames", 200, 200, 60},
    {"geistmotion_250_joints_40_motions_200_frames", 250, 200, 40},
    {"geistmotion_250_joints_60_motions_200_frames", 250, 200, 60},
    {"geistmotion_150_joints_120_one_frame_motions_16_MiB_model", 150, 1, 120, 0, 0, 16 << 20},
};

std::uint64_t folder_bytes(const std::filesystem::path& folder) {
    std::uint64_t bytes = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
        if (file.is_regular_file()) bytes += file.file_size();
    }
    return bytes;
}

void geist_export_shipped(benchmark::State& state, const ShippedShape& shape) {
    fixtures::GeistGame game;
    const fixtures::GeistCharacter character = fixtures::geist_character(shape.joints, shape.opcodes);
    game.set_identity(character.identity);
    game.set_skeleton(character.skeleton);
    if (shape.model_bytes != 0) game.set_model_size(shape.model_bytes);
    std::vector<std::uint8_t> entry;
    if (shape.motions != 0) {
        entry = fixtures::character_motions(character, shape.motions, shape.frames, fixtures::GeistGame::SIGNATURE);
    } else {
        const auto body = shape.ends_keyed != 0 ? fixtures::ends_keyed_body(character, shape.ends_keyed, shape.frames)
                                                : fixtures::dense_packed_body(character, shape.frames);
        entry = fixtures::geistanim_entry(true, 0x12345678, fixtures::GeistGame::SIGNATURE,
                                          fixtures::geist_packed_body(body).body);
    }
    const auto root = game.folder.path() / "out";
    const double entry_mb = double(entry.size()) / 1e6;
    fixtures::reset_peak_memory();
    for (auto _ : state) {
        auto exported = fixtures::export_geist_entry(game, shape.motions != 0, "geist/hero/shipped", entry, root);
        if (!exported) {
            state.SkipWithError("the entry was refused");
            return;
        }
    }
    state.counters["peak_rss_mb"] = double(fixtures::peak_memory()) / 1e6;
    state.counters["entry_mb"] = entry_mb;
    state.counters["kelp_mb"] = double(folder_bytes(root)) / 1e6;
    state.counters["tracks"] = double(character.tracks.size());
    state.counters["opcodes"] = double(character.identity.opcodes.size());
}

const bool shipped_registered = [] {
    for (const ShippedShape& shape : SHIPPED_SHAPES) {
        benchmark::RegisterBenchmark((std::string("geist_export_shipped/") + shape.name).c_str(),
                                     geist_export_shipped, shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

void geist_hostile(benchmark::State& state, const fixtures::HostileGeistEntry& entry) {
    ReadResult<void> result;
    fixtures::reset_peak_memory();
    for (auto _ : state) {
        fixtures::GeistGame game;
        result = fixtures::load_and_run(game, entry);
    }
    state.SetLabel(fixtures::ending_of(result));
    state.counters["peak_rss_mb"] = double(fixtures::peak_memory()) / 1e6;
    state.counters["entry_kb"] = double(entry.bytes.size()) / 1e3;
    state.counters["key_file_kb"] = double(entry.key_file.size()) / 1e3;
    if (entry.identity)
        state.counters["identity_kb"] = double(fixtures::geist_graph_resource(*entry.identity).bytes.size()) / 1e3;
    if (!entry.identity_stream.empty()) state.counters["identity_kb"] = double(entry.identity_stream.size()) / 1e3;
}

const bool hostile_registered = [] {
    for (auto entries : {fixtures::hostile_geist_entries(), fixtures::chosen_key_geist_entries(true)}) {
        for (fixtures::HostileGeistEntry& entry : entries) {
            std::string name = "geist_hostile/" + entry.name;
            std::ranges::replace(name, ' ', '_');
            benchmark::RegisterBenchmark(name.c_str(), geist_hostile, std::move(entry))
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

}  // namespace
