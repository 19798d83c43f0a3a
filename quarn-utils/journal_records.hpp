// What a writer's journal holds (folder_journal.hpp): a first line that names its salt, then a
// record for each pair whose commit was decided ("pair") and one for each such pair that was
// undone after all ("undo"). A pair record names both files of the pair, their targets and what
// each holds (inode, size and time of last modification), and what the companion's target held before.
//
// Every record stands on its own line and ends with a checksum of its text, so a record that a
// full disk or a killed writer cut short is never read, and never spoils the record after it.
// A target is a name in the journal's folder; a record naming any other path is passed over.
// Target names are written with '%', control characters, spaces and DEL as "%XX".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Which file a name stands for, as far as a clean-up can tell.
struct FileIdentity {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what stands at `path` (a symbolic link itself, not what it names); nothing
// when nothing does.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// One file of a pair: its target's name in the folder, the serial of its partial file, and the
// identity of that file when the pair was decided.
struct PairFile {
    std::string target;
    std::uint64_t serial = 0;
    FileIdentity identity;

    friend bool operator==(const PairFile&, const PairFile&) = default;
};

// What the companion's target held when the pair was decided: nothing, a file now also under
// the kept name, or a file that could not be kept (a file system without hard links).
enum class CompanionBefore { Absent, Kept, Lost };

struct PairRecord {
    PairFile main;
    PairFile companion;
    CompanionBefore before = CompanionBefore::Absent;
    std::uint64_t kept_serial = 0;  // with Kept
    FileIdentity kept;              // with Kept

    friend bool operator==(const PairRecord&, const PairRecord&) = default;
};

std::string journal_header(std::string_view salt);
std::string pair_line(const PairRecord& record);
std::string undo_line(std::uint64_t main_serial);

struct JournalRecords {
    std::vector<PairRecord> pairs;   // in the order they were decided
    std::set<std::uint64_t> undone;  // by the serial of the main file
};

// The records of a journal's text, or nothing when the text does not begin with the header of
// `salt`: then it is no journal of ours, or one whose writer has not yet begun it.
std::optional<JournalRecords> read_journal(std::string_view text, std::string_view salt);

}  // namespace quarn
