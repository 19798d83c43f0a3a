// The probes of one archive in runs that share their reads. Probed entries are small and lie side
// by side in the archive, so a read per entry costs far more than its bytes: the records of a run
// read the archive bytes that hold their entries' data once, as one slice, and each probe takes
// its entry's bytes from it. Runs also split an archive's records into tasks for the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "src/archive/file_reader.hpp"
#include "src/archive/resource_file.hpp"

namespace ombrel {

// A range of archive bytes.
struct ArchiveSlice {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct ProbeRun {
    std::size_t first = 0;  // the run's records: [first, end)
    std::size_t end = 0;
    ArchiveSlice slice;  // holds the data of its probed entries that are small enough to share it
};

// Bytes of a slice, and of none yet; the data a probe needs comes from them when they hold it.
class SliceBytes {
public:
    SliceBytes() = default;
    SliceBytes(ArchiveSlice slice, std::span<const std::uint8_t> bytes) : slice_(slice), bytes_(bytes) {}

    // The entry's stored bytes, when they lie within these bytes; valid while the slice's are.
    std::optional<std::span<const std::uint8_t>> stored_bytes(const ResourceLocation& location) const;

private:
    ArchiveSlice slice_;
    std::span<const std::uint8_t> bytes_;
};

// An entry's stored bytes, in its run's slice or read on their own, and its data made from them as
// far as its probe reads.
class ProbeData {
public:
    // Reads the stored bytes when the slice does not hold them; a failed read is kept for prefix.
    ProbeData(const ResourceLocation& location, const SliceBytes& slice);
    // The stored bytes may be a view of its own buffer.
    ProbeData(const ProbeData&) = delete;
    ProbeData& operator=(const ProbeData&) = delete;

    // The data's first `wanted` bytes or more (ResourceLocation::data_prefix_from). Stored bytes
    // are the whole data: read on their own, they are handed over, so they are asked for once.
    ReadResult<quarn::ByteCursor> prefix(const ResourceLocation& location, std::uint64_t wanted);

private:
    std::vector<std::uint8_t> own_;
    ReadResult<std::span<const std::uint8_t>> stored_;
};

// Splits `record_count` records, in order, into runs. `data_entry(i)` is the entry record i's
// probe reads, or null when the record needs no data. Entries of up to a mebibyte within the
// archive's `length` share slices of up to a mebibyte; larger ones, and ones past the end, are
// left to read their own data.
std::vector<ProbeRun> probe_runs(std::size_t record_count,
                                 const std::function<const ResourceEntry*(std::size_t)>& data_entry,
                                 std::uint64_t length);

// The run's slice of `file`, read into `buffer` (kept from run to run). A slice that cannot be read
// gives no bytes: each probe then reads its own entry and meets the error on its own.
SliceBytes read_slice(const ArchiveFile& file, ArchiveSlice slice, std::vector<std::uint8_t>& buffer);

}  // namespace ombrel
