// The two geist entry types and where their parts sit. Each part is led by a head: a layout flag
// (0: the body behind it is a plain frame table, else packed) and the two signature words that
// name the character (geist_reference_models.hpp).
//
// "geistanim": a 72-byte prefix that is not read, the head, then one animation body.
// "geistmotion": the head, then the body of the base motion (whose name is the sized string
// behind the body's first word), a u32 count N and N 28-byte entries that are not read, then N
// records: a head, a packed body, and right behind it a plain body that starts from the packed
// body's state and names the record's motion as the base body does.
//
// The catalogue probe reads the heads (geist_probe.hpp); the export loads the motions here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn-animation/animation.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/geist/geist_asset.hpp"
#include "src/geist/geist_bounds.hpp"
#include "src/geist/geist_emulator.hpp"

namespace ombrel {

// The two signature words, which name the character.
using GeistSignature = std::pair<std::uint32_t, std::uint32_t>;

#pragma pack(push, 1)
struct GeistHead {
    std::uint8_t layout_flag;
    std::uint32_t signature_a;
    std::uint32_t signature_b;

    bool packed() const { return layout_flag != 0; }
    // Copies of the words: the fields themselves are unaligned.
    GeistSignature signature() const { return {std::uint32_t{signature_a}, std::uint32_t{signature_b}}; }
};
#pragma pack(pop)
static_assert(sizeof(GeistHead) == 9);

// The entry's head: behind the prefix of a "geistanim", at the start of a "geistmotion". The
// cursor is then at the body. Errors: Io "failed to fill whole buffer" when the head is cut short.
ReadResult<GeistHead> read_geist_head(quarn::ByteCursor& data, bool is_motion);

// The emulator of a "geistanim" entry's animation, its body read with the trailer of a packed
// body. Errors: those of the entry read, of read_geist_head, read_geist_character and
// load_geist_animation.
ReadResult<GeistEmulator> load_geistanim(const ResourceLocation& location, const AssetTable& assets);

struct GeistMotion {
    std::string name;
    quarn::Animation animation;
};

// The motions of a "geistmotion" entry in file order, evaluated into animations. The first call of
// next reads and runs them all, so that an entry is handed out whole or not at all.
class GeistMotionReader {
public:
    // `data` is the entry's data; the location and the held asset table must outlive the reader.
    GeistMotionReader(const ResourceLocation& location, const AssetTable& assets, quarn::ByteCursor data);

    // The base motion, then one per record; none after the last. The first call loads and runs
    // every motion of the entry and hands out the first only once all of them have: every motion
    // must load, and the reading of their keys, their interpolation, their runs and the keys they
    // record must fit the entry's bounds together, the runs paid for before any key is read. Each
    // character (a model's skeleton and identity graph) is read once for all the motions of its
    // model, whatever signature words name it, and counts in the memory of every load beside it,
    // with the entry's data and the motions run before. Errors: Unsupported for unknown signature
    // words, for a record whose layout flag is 0, and naming the bound for an entry past one or
    // a motion name longer than quarn::MAX_FILE_NAME_SOURCE_BYTES;
    // those of read_geist_character and load_geist_animation; Io "failed to fill whole buffer" for
    // data cut short, invalid data for a name that is not UTF-8. Once it has failed, every call
    // gives the same error.
    ReadResult<std::optional<GeistMotion>> next();

private:
    struct Loaded {
        std::string name;
        GeistEmulator emulator;
    };

    ReadResult<void> read_whole_entry();
    ReadResult<Loaded> load_base();
    ReadResult<Loaded> load_record();
    void run(Loaded motion);
    ReadResult<void> pay_base_run();
    ReadResult<void> pay_record_runs(const GeistEmulator& base);
    // `bytes_beside`: what is held beside the reader's own, such as a loaded motion.
    ReadResult<std::optional<GeistRunCost>> frame_cost(const GeistHead& head, std::uint64_t bytes_beside);
    ReadResult<GeistCharacter*> character(const GeistHead& head, std::uint64_t bytes_beside);
    // What the reader holds: the entry's data, the characters and the motions run so far.
    std::uint64_t held_bytes() const;

    const ResourceLocation& location_;
    const AssetTable& assets_;
    quarn::ByteCursor data_;
    GeistBudget budget_;
    std::map<std::uint64_t, GeistCharacter> characters_;  // by model id
    std::map<std::uint64_t, GeistRunCost> frame_costs_;   // of one frame, by model id
    std::optional<std::vector<GeistMotion>> motions_;     // none until the entry has been read
    std::optional<ReadError> failure_;                    // why reading the entry failed
    std::size_t handed_out_ = 0;
    std::uint64_t motions_bytes_ = 0;     // held in the motions run so far
    std::uint64_t characters_bytes_ = 0;  // held in the characters read so far
};

}  // namespace ombrel
