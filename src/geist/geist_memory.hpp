// What the parts of a geist load hold in memory, item by item, as the loaders count them against a
// load's bound (geist_bounds.hpp) before they take them: upper bounds for a 64-bit build, the
// heap's block headers and the slack of growing tables included. A table of these sizes, so that
// the graph reader, the key sink and the character read count alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "quarn-animation/animation.hpp"
#include "src/geist/geist_emulator.hpp"

namespace ombrel::geist_memory {

// A heap block of `size` bytes, with its header and alignment.
constexpr std::uint64_t heap_block(std::uint64_t size) {
    return std::max<std::uint64_t>(32, (size + 8 + 15) / 16 * 16);
}
// The text of a string beyond the string itself: none when it is short enough to stay inline.
constexpr std::uint64_t text(std::uint64_t capacity) { return capacity < 16 ? 0 : heap_block(capacity + 1); }

// An entry of a table keyed by a 32-bit word, with its share of the buckets as the table grows.
inline constexpr std::uint64_t WORD_MAP_ENTRY = 64;
// An entry of a table keyed by a text (the text besides) or holding a key list.
inline constexpr std::uint64_t LARGE_MAP_ENTRY = 128;

// A graph variable in its list and in the tables by id and by name hash.
inline constexpr std::uint64_t VARIABLE = sizeof(GeistVariable) + 2 * WORD_MAP_ENTRY;
// No opcode record is larger (the graph reader asserts it); an opcode is its pointer and block.
inline constexpr std::uint64_t LARGEST_OPCODE = 120;
inline constexpr std::uint64_t OPCODE = sizeof(void*) + heap_block(LARGEST_OPCODE);
// A joint while its graph is read: its name and record in the lists read, its lower-cased name,
// its entry in the table of first names, and its marks while parent cycles are broken.
inline constexpr std::uint64_t JOINT_READ = 2 * sizeof(std::string) + 16 + LARGE_MAP_ENTRY + 1 + 8;
// A node as the graph keeps it, with what a run makes for it: its lower-cased name, its curve
// slots, its transform of the frame with the walk's marks, and up to three curves, each in the
// run's curve list (which may grow to three times its curves while it is moved) and two tables.
inline constexpr std::uint64_t NODE = sizeof(GeistNode) + sizeof(std::string) + 3 * sizeof(std::size_t) +
                                      sizeof(std::optional<GeistNodeTransform>) + 1 + sizeof(std::size_t) +
                                      3 * (3 * sizeof(quarn::AnimationCurve) + 2 * LARGE_MAP_ENTRY);
// The texts of a joint's name, for each byte of it: the name kept, lower-cased for the run (a
// lower-cased copy may reserve three times the bytes) and copied into up to three curves and
// their two tables (each a copy of at most one and a half times the bytes); with the headers of
// those twelve blocks, counted for each node.
inline constexpr std::uint64_t KEPT_NAME_BYTE = 18;
inline constexpr std::uint64_t NAME_BLOCKS = 12 * 24;
// A joint's name lower-cased while its graph is read.
inline constexpr std::uint64_t LOWERED_NAME_BYTE = 3;

// The two entries of a named bone in an emulator's bone tables, beside three copies of its name.
inline constexpr std::uint64_t BONE_ENTRIES = 2 * LARGE_MAP_ENTRY;

// A key in its frame's list; a frame's entry in the table of lists.
inline constexpr std::uint64_t KEY = sizeof(GeistKey);
inline constexpr std::uint64_t FRAME_LIST = LARGE_MAP_ENTRY;
// A key in interpolation's copy, with its frame and its place in its frame's list.
inline constexpr std::uint64_t GROUPED_KEY = 32;
// A group of keys (one variable and kind) in interpolation's bookkeeping: its bounds, which
// grow, its order by first frame, its next key, and its place among the groups of a frame.
inline constexpr std::uint64_t GROUP = 48;
// A key as a run records it: the largest animation key.
inline constexpr std::uint64_t RECORDED_KEY = sizeof(quarn::AnimationKey<quarn::Quaternion>);
static_assert(KEY == 24 && RECORDED_KEY == 20);

}  // namespace ombrel::geist_memory
