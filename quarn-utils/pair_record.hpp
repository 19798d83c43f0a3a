// The record of a pair of files being committed together (an OBJ and its MTL), as the folder's
// journal holds it (folder_journal.hpp): which hidden files hold the new main file and companion,
// their targets, their sizes, and under which serial the companion's older file is kept. A second
// line, "back", says the pair is being taken back.
//
// The record is one line ended by a checksum of its text, so that a record a full disk or a kill
// cut short is never read. Targets are names in the journal's folder, written with '%', control
// characters, spaces and DEL as "%XX"; a record naming any other path is not read. Files are known
// by name and size, which a copy of the folder or a new mount keeps, where inode numbers change;
// and by a checksum of their bytes, which tells whether a target holds a new file once its hidden
// name is gone, and proves the new companion the one to take back from a name that is not hidden.
// The record also keeps the size of what the main file's target held before, so that a target the
// user changed once the pair was in place is told from one that still holds the older file.
// Records of the versions before are still read: version 2 keeps only the companion's checksum,
// version 1 no checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct PairFile {
    std::string target;                     // its name in the folder
    std::uint64_t serial = 0;               // of its new file
    std::uint64_t size = 0;                 // of its new file
    std::optional<std::uint64_t> checksum;  // of its new file's bytes; none in older records

    friend bool operator==(const PairFile&, const PairFile&) = default;
};

struct PairRecord {
    std::string salt;  // of the writer's hidden names
    PairFile main;
    PairFile companion;
    std::optional<std::uint64_t> old_serial;   // the companion's older file is kept; none when it had none
    std::optional<std::uint64_t> main_before;  // the size of the main file's older file; none when it had
                                               // none, and in records without the main file's checksum
    bool back = false;                         // being taken back

    friend bool operator==(const PairRecord&, const PairRecord&) = default;
};

// The record's line, and the line that turns it back.
std::string pair_line(const PairRecord& record);
std::string_view back_line();

// The record a journal's text holds, or nothing when it holds no whole record.
std::optional<PairRecord> read_pair_record(std::string_view text);

// Whether `text` can be a journal's: empty, or begun as a record is, a record cut short included.
bool journal_text(std::string_view text);

}  // namespace quarn
