// The geist animation loader: turns one animation body of a "geistanim" or "geistmotion" entry
// into an emulator ready to run. It reads the character of a model (the model's skeleton, and the
// identity graph found by the model's name); loads the graph; reads the body's keys (packed blocks
// and segments, part of them in compressed chunks of an embedded key file, or a plain frame
// table); and interpolates them. It writes nothing and takes no lock: the caller holds the asset
// table's read lock for the whole call. The catalogue probe reads the frame count and rate at the
// front of a body here too, so the body layouts live in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-model/skeleton.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/geist/geist_bounds.hpp"
#include "src/geist/geist_emulator.hpp"

namespace ombrel {

// The identity declaration the game pairs with a model entry name: the dog, nephilim or priest
// identity when the name holds that folder, else the standard one.
std::string geist_identity_name(std::string_view model_name);

struct GeistFrames {
    std::uint16_t frame_count = 0;
    std::uint16_t frame_rate = 0;
};

// The frame count and frame rate a body at the cursor starts with, for the catalogue: a packed
// body's from its header, which must be whole; a plain body's from the two u32 behind its track
// table and values (their low 16 bits), which are stepped over, names by their length alone.
// Errors: Io "failed to fill whole buffer" for a field read or stepped over that is cut short; Io
// "invalid seek to a negative or overflowing position" for a step that overflows.
ReadResult<GeistFrames> read_geist_frames(quarn::ByteCursor& cursor, bool packed);

// Steps over the plain body at the cursor, trailer included, as loading it would, and gives its
// frame count and rate as read_geist_frames does. Errors: those of read_geist_frames.
ReadResult<GeistFrames> step_over_plain_body(quarn::ByteCursor& cursor);

// How a body is read: the packed layout or the plain frame table; whether a packed body's trailer
// and its compressed chunks are read; whether the loaded emulator will be run, so that its run is
// paid for from the entry's budget; and the bytes the caller holds beside the load (the entry's
// data, the characters read, the motions run before), which count towards its memory.
struct GeistBody {
    bool packed = false;
    bool with_trailer = false;
    bool runs = true;
    std::uint64_t bytes_held_beside = 0;
};

// The character an entry's bodies animate: the skeleton of a model and that model's identity
// graph, read once for however many bodies the entry holds. Each graph load reads the identity in
// place, from its start.
struct GeistCharacter {
    std::vector<quarn::Bone> bones;
    quarn::ByteCursor identity;  // the identity graph's data

    // What it holds, for the memory of the loads beside it.
    std::uint64_t held_bytes() const;
};

// Reads the skeleton and the identity graph's data of the model with this id (the model of a
// geist entry's signature words, geist_reference_models.hpp). The bytes read are paid for from
// `budget`, and every read is counted in the load's memory beside `bytes_held_beside` before it is
// taken. Errors: Unsupported for a model, skeleton or identity that is absent or of another kind,
// and naming the bound for memory or work past it; the entry reads' and the skeleton reader's own
// errors.
ReadResult<GeistCharacter> read_geist_character(const AssetTable& assets, std::uint64_t model_id, GeistBudget& budget,
                                                std::uint64_t bytes_held_beside);

// An emulator with the character's skeleton and identity graph loaded; loading the graph is paid
// for from `budget`, and what the emulator holds and the load takes is counted in the load's
// memory beside `bytes_held_beside`. Errors: Io for a graph that does not load; Unsupported naming
// the bound for memory or work past it.
ReadResult<GeistEmulator> load_geist_graph(GeistCharacter& character, GeistBudget& budget,
                                           std::uint64_t bytes_held_beside);

// Loads the character's graph (load_geist_graph), then the keys of the body at `cursor`'s
// position. `location` names the entry (its name and locale find the embedded key file). With
// `previous` (an emulator of the same character), the emulator takes over its variables, keys
// and nodes and starts from them. The cursor is left where the reading stopped, so a caller can
// read on behind the body.
// Bounds (geist_bounds.hpp): a key past the body's frame count is refused, and so is a frame count
// above 65535. Every buffer one load holds (the graph, decoded chunks, the tables copied from the
// body, keys read, interpolation's copy, the keys the run records) is counted before it is taken,
// beside the bytes the caller holds and the previous emulator; the work of
// every read, key and run is paid for from `budget`, shared by the whole entry. Every read of a
// packed body's tables and records is paid for from the bytes the body and its chunks hold, so
// overlapping tables cannot make it read without end.
// Errors: those of load_geist_graph; Unsupported for a key file that is absent or of another kind,
// a repeated track count that differs, a track type outside 1 to 4, a chunk index past the chunks,
// and, naming the bound, whatever passes a bound; Io for data cut short ("failed to fill whole
// buffer") and for tables or chunks that overlap (invalid data); Decompression for a chunk that
// does not decode; the entry reads' own errors.
ReadResult<GeistEmulator> load_geist_animation(const ResourceLocation& location, const AssetTable& assets,
                                               quarn::ByteCursor& cursor, GeistBody body, GeistCharacter& character,
                                               GeistBudget& budget,
                                               std::optional<GeistEmulator> previous = std::nullopt);

}  // namespace ombrel
