// ResourceLocation: where one archive entry's bytes live and how they are stored. The game loading
// makes one per catalogued entry from the archive index; every reader gets one and obtains the
// entry's data through read_data. Copies share the name's pool and the archive handle; neither is
// copied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "quarn-utils/byte_cursor.hpp"
#include "quarn-utils/shared_text.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

class ArchiveFile;

// How an entry's stored bytes become its data.
enum class CompressionKind : std::uint16_t {
    Stored = 0,            // the stored bytes are the data
    Unhandled1 = 1,        // not read: ReadError::Unsupported
    Oodle = 2,             // one compressed block decoding to the raw size
    Unhandled3 = 3,        // not read: ReadError::Unsupported
    OodleAfterHeader = 4,  // a 12-byte header, then one compressed block
    Oodle5 = 5,            // as Oodle
};

// The locale an entry is made for: its qualifier when it lies in 400..435, else None.
// Display texts ("EnUs", "None") live with the asset names.
enum class Locale : std::uint16_t {
    None = 0,
    ArAe = 400,
    ArSa,
    BgBg,
    CsCz,
    DaDk,
    DeDe,
    EnGb,
    EnUs,
    EsEs,
    EsMx = 409,
    FiFi,
    FrCa,
    FrFr,
    ElGr,
    HeIl,
    HuHu,
    ItIt,
    JaJp,
    KoKr = 418,
    NlNl,
    NbNo,
    NoNo,
    PlPl,
    PtBr,
    PtPt,
    RoRo,
    RuRu,
    SkSk = 427,
    SvSe,
    ThTh,
    TrTr,
    UkUa,
    ViVn,
    ZhCn,
    ZhHk,
    ZhTw,
};

// One per archive, shared by all its locations. The archive's index keeps the archive open while
// it lives (for the whole of a load); reads go through that file then, and open the archive anew
// by path once it is gone. Immutable, so any number of threads may lock `open` at once.
struct ArchiveHandle {
    std::filesystem::path path;
    std::weak_ptr<const ArchiveFile> open{};
};

std::shared_ptr<const ArchiveHandle> archive_handle(std::filesystem::path path,
                                                    std::weak_ptr<const ArchiveFile> open = {});

// The most data one kind of entry may decode to, far above what the game ships, and the refusal
// that names it: a reader checks it before it reads, so an entry of a few stored bytes that claims
// a gigabyte costs nothing.
struct EntryBound {
    std::uint64_t max_data_size = 0;
    std::string_view refusal;  // a text of static storage

    // Whether `size` bytes of the kind's data stay within the bound. Errors: Unsupported naming it.
    ReadResult<void> admit(std::uint64_t size) const {
        if (size > max_data_size) return std::unexpected(ReadError::Unsupported{refusal});
        return {};
    }
};

struct ResourceLocation {
    quarn::SharedText name;  // the entry's name text, a part of the archive's text pool
    std::shared_ptr<const ArchiveHandle> archive;
    std::uint64_t data_offset = 0;  // absolute offset of the stored bytes in the archive
    std::uint64_t stored_size = 0;
    std::uint64_t raw_size = 0;     // size of the data after decompression
    std::uint64_t generation = 0;   // decides between entries that yield the same asset id
    std::uint64_t stream_hash = 0;  // base of the stream database key of a model's geometry
    std::uint32_t version = 0;      // version of the resource's own data layout
    CompressionKind compression = CompressionKind::Stored;
    std::uint16_t variation = 0;  // 100, 101 or 102, else 0
    Locale locale = Locale::None;

    // The entry's data, decompressed by its compression kind, as a cursor at position 0. Reads
    // at absolute positions of the open archive, or of one opened for this call, so any number of
    // threads may read at once. Once `stop` is requested, a decompression gives up before its next
    // block.
    // Errors: Io (open, seek, short file: "failed to fill whole buffer"), Unsupported (kinds 1, 3,
    // unknown kinds, kind 4 shorter than its header), Decompression (a stopped one too).
    ReadResult<quarn::ByteCursor> read_data(std::stop_token stop = {}) const;
    // Whether the entry's data (its raw size, or its stored size when it is stored as is) stays
    // within `bound`. Errors: Unsupported naming the bound.
    ReadResult<void> check_bound(const EntryBound& bound) const;
    // As read_data after check_bound, so nothing is read or decoded past the bound.
    ReadResult<quarn::ByteCursor> read_data(const EntryBound& bound, std::stop_token stop = {}) const;
    // The entry's stored bytes, as read_data reads them; a stop gives up between slices. Errors: Io.
    ReadResult<std::vector<std::uint8_t>> read_stored(std::stop_token stop = {}) const;
    // The same from the entry's stored bytes read beforehand (stored_size of them): those bytes,
    // or their decompression. Errors: those of read_data but Io.
    ReadResult<quarn::ByteCursor> data_from(std::vector<std::uint8_t> stored, std::stop_token stop = {}) const;
    // As data_from, for a reader of the data's first `wanted` bytes: the stored bytes, or as much of
    // their decompression as covers those bytes (oodle_decode_prefix); all of it when it is shorter.
    ReadResult<quarn::ByteCursor> data_prefix_from(std::span<const std::uint8_t> stored, std::uint64_t wanted) const;
};

// Every catalogued entry holds one: a field that grows it grows the catalogue by as many times.
static_assert(sizeof(ResourceLocation) <= 88);

}  // namespace ombrel
