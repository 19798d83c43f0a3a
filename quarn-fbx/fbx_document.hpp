// FbxDocument: one binary FBX 7400 file as a tree of records, built in memory and written once.
//
// A new document already holds the fixed sections every file we write starts from (header
// extension, time stamps, creator "Exported by QuarnLib", global settings with Y up and Z front,
// the scene document with its root node, fixed definitions, takes); writers add their objects
// under objects() and their links under connections(). Ids come from one counter per document,
// starting at 0 with the root node, so ids rise in the order objects are created.
//
// Writing measures every record once, bottom-up, and takes end offsets from a running byte count
// (the file is new, so it starts at 0): one pass, no flush or seek per record. Not written:
// compressed arrays and the 64-bit record heads of version 7500; a file of 4 GiB or more cannot be
// expressed in 7400's 32-bit offsets and is refused.
#pragma once

#include <cstdint>
#include <deque>

#include "quarn-fbx/fbx_node.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

inline constexpr std::uint32_t FBX_VERSION = 7400;
inline constexpr std::uint64_t FBX_HEADER_SIZE = 27;
inline constexpr std::uint64_t FBX_FOOTER_SIZE = 166;

class FbxDocument {
public:
    FbxDocument();

    std::deque<FbxNode>& records() { return records_; }
    const std::deque<FbxNode>& records() const { return records_; }
    FbxNode& objects() { return records_[objects_]; }
    FbxNode& connections() { return records_[connections_]; }
    FbxNode& documents() { return records_[documents_]; }

    // Adds the null records and measures every record; the tree must not change afterwards.
    // Returns the byte count of the whole file. A second call only returns it.
    std::uint64_t seal();

    // Seals the document and writes the whole file into `out` (header, records, null record,
    // footer); too_large when the file would reach 4 GiB, else the first I/O error. Flushing and
    // committing `out` are the caller's.
    WriteResult<> write(OutputFile& out);

private:
    FbxIdCounter counter_;
    std::deque<FbxNode> records_;
    std::size_t objects_ = 0;
    std::size_t connections_ = 0;
    std::size_t documents_ = 0;
    std::uint64_t file_size_ = 0;  // 0 until sealed
};

// One "P" entry of a "Properties70" record: the four texts, then the caller adds the values.
FbxNode& add_p(FbxNode& properties70, std::string_view name, std::string_view type, std::string_view label,
               std::string_view flags);

// An object's name text: the name, the bytes 0x00 0x01, then the class word ("Model", "Texture").
std::string fbx_object_name(std::string_view name, std::string_view class_word);

}  // namespace quarn
