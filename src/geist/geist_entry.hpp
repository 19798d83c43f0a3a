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
#include <optional>
#include <string>

#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/geist/geist_bounds.hpp"
#include "src/geist/geist_emulator.hpp"

namespace ombrel {

#pragma pack(push, 1)
struct GeistHead {
    std::uint8_t layout_flag;
    std::uint32_t signature_a;
    std::uint32_t signature_b;

    bool packed() const { return layout_flag != 0; }
};
#pragma pack(pop)
static_assert(sizeof(GeistHead) == 9);

// The entry's head: behind the prefix of a "geistanim", at the start of a "geistmotion". The
// cursor is then at the body. Errors: Io "failed to fill whole buffer" when the head is cut short.
ReadResult<GeistHead> read_geist_head(quarn::ByteCursor& data, bool is_motion);

// The emulator of a "geistanim" entry's animation, its body read with the trailer of a packed
// body. Errors: those of the entry read, of read_geist_head and of load_geist_animation.
ReadResult<GeistEmulator> load_geistanim(const ResourceLocation& location, const AssetTable& assets);

struct GeistMotion {
    std::string name;
    GeistEmulator emulator;
};

// The motions of a "geistmotion" entry in file order, each loaded when asked for, so a caller can
// write one before the next is read.
class GeistMotionReader {
public:
    // `data` is the entry's data; the location and the held asset table must outlive the reader.
    GeistMotionReader(const ResourceLocation& location, const AssetTable& assets, quarn::ByteCursor data);

    // The base motion, then one per record; none after the last. The base motion is handed out
    // only once the runs of every motion of the entry, and the keys they record, fit the entry's
    // bounds together; the work of reading each record's keys is paid as it is read.
    // Errors: Unsupported for a record whose layout flag is 0, and naming the bound for an entry
    // past one; those of load_geist_animation; Io "failed to fill whole buffer" for data cut
    // short, invalid data for a name that is not UTF-8.
    ReadResult<std::optional<GeistMotion>> next();

private:
    ReadResult<GeistMotion> read_base();
    ReadResult<GeistMotion> read_record();
    ReadResult<void> check_record_runs();

    const ResourceLocation& location_;
    const AssetTable& assets_;
    quarn::ByteCursor data_;
    GeistBudget budget_;
    bool base_read_ = false;
    std::optional<std::uint32_t> records_left_;  // none until the list's count has been read
};

}  // namespace ombrel
