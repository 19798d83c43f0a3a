// The geist animation loader: turns one animation body of a "geistanim" or "geistmotion" entry
// into an emulator ready to run. It finds the character's model by the entry's signature words,
// the model's skeleton, and the identity graph by the model's name; loads the graph; reads the
// body's keys (packed blocks and segments, part of them in compressed chunks of an embedded key
// file, or a plain frame table); and interpolates them. It writes nothing and takes no lock: the
// caller holds the asset table's read lock for the whole call. The catalogue probe reads the
// frame count and rate at the front of a body here too, so the body layouts live in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/catalogue.hpp"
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

// Loads the keys of the body at `cursor`'s position: the packed layout when `packed`, else the
// plain frame table; `with_trailer` also reads a packed body's trailer and its compressed chunks.
// `location` names the entry (its name and locale find the embedded key file). With `previous`,
// the emulator starts from a copy of its variables, keys and nodes. The cursor is left where the
// reading stopped, so a caller can read on behind the body.
// Bounds: a key past the body's frame count is refused; so are more decoded chunk bytes than a
// geist asset holds, keys that with their interpolation and the keys the run will record would
// take more than a fixed amount of memory, and a run of more frames x (opcodes + nodes) than a
// fixed number. Every read of a packed body's tables and records is paid for from the bytes the
// body and its chunks hold, so overlapping tables cannot make it read without end.
// Errors: Unsupported for unknown signature words, a model, skeleton, identity or key file that
// is absent or of another kind, a repeated track count that differs, a track type outside 1 to 4,
// a chunk index past the chunks, a frame count above 65535 and whatever passes the bounds; Io for
// data cut short ("failed to fill whole buffer"), for tables or chunks that overlap (invalid data)
// and for a graph that does not load; Decompression for a chunk that does not decode; the entry
// reads' and the skeleton reader's own errors.
ReadResult<GeistEmulator> load_geist_animation(const ResourceLocation& location, const AssetTable& assets,
                                               quarn::ByteCursor& cursor, bool packed, bool with_trailer,
                                               std::uint32_t signature_a, std::uint32_t signature_b,
                                               const GeistEmulator* previous = nullptr);

}  // namespace ombrel
