/*
 * Plans and serves the shared reads of one archive's probes. probe_runs walks the records in order
 * and cuts them into runs of at most 512 records, each with one slice of up to a mebibyte covering
 * its small entries. read_slice reads a run's slice into a buffer kept from run to run. Each
 * ProbeData then takes its entry's bytes from that SliceBytes view, or reads them on its own.
 */
#include "src/game/probe_runs.hpp"

#include <algorithm>

namespace ombrel {
namespace {

// The largest slice one read covers, and so the largest entry that shares one.
constexpr std::uint64_t SLICE_MAX_BYTES = std::uint64_t{1} << 20;
// How far a slice reaches across other entries' bytes to take in the next probed entry.
constexpr std::uint64_t SLICE_MAX_GAP = std::uint64_t{64} << 10;
// Records per run, so that an archive's probes spread over the pool.
constexpr std::size_t RECORDS_PER_RUN = 512;

}  // namespace

std::optional<std::span<const std::uint8_t>> SliceBytes::stored_bytes(const ResourceLocation& location) const {
    // The checks run in an order that cannot overflow: the entry's offset within the slice is
    // compared with the room left after its size. Example: a slice at 1000 of 300 bytes holds an
    // entry at 1200 of 100 bytes (200 <= 200), but not one of 101 bytes.
    if (bytes_.empty() || location.data_offset < slice_.offset || location.stored_size > bytes_.size() ||
        location.data_offset - slice_.offset > bytes_.size() - location.stored_size) {
        return std::nullopt;
    }
    return bytes_.subspan(location.data_offset - slice_.offset, location.stored_size);
}

ProbeData::ProbeData(const ResourceLocation& location, const SliceBytes& slice) {
    if (const auto in_slice = slice.stored_bytes(location)) {
        stored_ = *in_slice;
        return;
    }
    // Outside the slice, or with no slice bytes at all, the entry is read on its own into own_,
    // which the span then views.
    auto read = location.read_stored();
    if (!read) {
        stored_ = std::unexpected(read.error());
        return;
    }
    own_ = std::move(*read);
    stored_ = std::span<const std::uint8_t>(own_);
}

ReadResult<quarn::ByteCursor> ProbeData::prefix(const ResourceLocation& location, std::uint64_t wanted) {
    if (!stored_) return std::unexpected(stored_.error());
    // For uncompressed data the stored bytes are the data, so the own buffer moves into the cursor
    // without a copy and stored_ is left an empty view.
    if (location.compression == CompressionKind::Stored && !own_.empty()) {
        stored_ = std::span<const std::uint8_t>();
        return quarn::ByteCursor(std::move(own_));
    }
    return location.data_prefix_from(*stored_, wanted);
}

std::vector<ProbeRun> probe_runs(std::size_t record_count,
                                 const std::function<const ResourceEntry*(std::size_t)>& data_entry,
                                 std::uint64_t length) {
    std::vector<ProbeRun> runs;
    ProbeRun run;
    for (std::size_t i = 0; i < record_count; ++i) {
        const ResourceEntry* entry = data_entry(i);
        const bool shares = entry != nullptr && entry->stored_size <= SLICE_MAX_BYTES && entry->data_offset <= length &&
                            entry->stored_size <= length - entry->data_offset;
        const std::uint64_t data_end = shares ? entry->data_offset + entry->stored_size : 0;
        const std::uint64_t slice_end = run.slice.offset + run.slice.size;
        // An entry that does not share always fits. A sharing entry fits when it starts at or
        // after the slice, no more than 64 KiB past its end, and the grown slice stays within a
        // mebibyte. Example: slice [0,100) and an entry at 40000 of 500 bytes give slice
        // [0,40500); an entry at 200000 starts a new run.
        const bool fits = !shares || run.slice.size == 0 ||
                          (entry->data_offset >= run.slice.offset && entry->data_offset <= slice_end + SLICE_MAX_GAP &&
                           std::max(slice_end, data_end) - run.slice.offset <= SLICE_MAX_BYTES);
        // A run also ends at 512 records. The new run starts with no slice at record i, which then
        // opens it.
        if (i - run.first == RECORDS_PER_RUN || !fits) {
            run.end = i;
            runs.push_back(run);
            run = ProbeRun{.first = i, .end = i, .slice = {}};
        }
        if (shares) {
            const std::uint64_t start = run.slice.size == 0 ? entry->data_offset : run.slice.offset;
            run.slice = {start, std::max(run.slice.offset + run.slice.size, data_end) - start};
        }
    }
    // The last run is pushed only when it holds records, so zero records give no runs.
    run.end = record_count;
    if (run.end > run.first) runs.push_back(run);
    return runs;
}

SliceBytes read_slice(const ArchiveFile& file, ArchiveSlice slice, std::vector<std::uint8_t>& buffer) {
    if (slice.size == 0) return {};
    buffer.resize(slice.size);
    // A failed read gives empty bytes, so every probe of the run falls back to its own read.
    if (!file.read_at(slice.offset, buffer)) return {};
    return SliceBytes(slice, buffer);
}

}  // namespace ombrel
