// Reads a geist graph resource into an emulator. Layout: a u32 block size S, the graph block
// (a 76-byte header whose table offsets count from byte 4, the variable table, a string table of
// NUL-terminated names, a blob of opcode constants and operand ids, the opcode instance and type
// tables), then the joint section at 4 + S. Variable names are validated, not kept; the tables of
// the joint section before the joints are stepped over.
#include <cstring>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "quarn-utils/cursor_steps.hpp"
#include "quarn-utils/unicode_case.hpp"
#include "quarn-utils/utf8.hpp"
#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_memory.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

using quarn::ByteCursor;
using quarn::IoError;
using quarn::IoResult;
using quarn::SeekFrom;

namespace {

// The header is read at the cursor, but every table offset in it is sought from the start of the
// data. Fields are read at 0 (block size), 4 (variable table), 16 (blob), 20 (instances), 24
// (types), 36 (strings), 40, 52 and 56 (counts) and 68 (blob size).
constexpr std::uint64_t HEADER_SIZE = 76;
// A variable record holds its name offset at 0 and its name hash at 8. Its word at 12 holds the
// type code in the low 16 bits and the id in the high 16, so 0x00050003 gives type code 3 and id
// 5.
constexpr std::uint64_t VARIABLE_RECORD_SIZE = 16;
// Instance and type records share this size. In an instance record the constants offset is at 0,
// the operands offset at 8 and the type hash at 16; a type record's hash is also at 16.
constexpr std::uint64_t OPCODE_RECORD_SIZE = 24;
// read_joint_count only confirms that these records are present before seeking past the table they
// sit in.
constexpr std::uint64_t JOINT_SKIPPED_RECORD_SIZE = 40;
// A joint record holds the position, scale and orientation variable ids at 0, 4 and 8, an offset
// of three floats from 12 and a rotation of four floats from 24.
constexpr std::uint64_t JOINT_RECORD_SIZE = 40;
// A variable whose name hash equals one of these two values binds the origin node; if no variable
// matches, the origin falls back to the unbound ids.
constexpr std::uint32_t ORIGIN_POSITION_HASH = 0x92425993;
constexpr std::uint32_t ORIGIN_ORIENTATION_HASH = 0x81BBEEBA;

// memcpy reads the word in host byte order at any alignment; the caller keeps at + 4 within the
// span.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

float f32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    float value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Data that breaks the graph's own format, with what was wrong.
IoError invalid_data(std::string what) { return {quarn::IoErrorKind::InvalidData, std::move(what)}; }

// A table offset from the header is counted from byte 4; the sum wraps at 32 bits.
std::int64_t absolute(std::uint32_t offset) { return static_cast<std::uint32_t>(offset + 4u); }

// A failed seek or a table running past the data is reported as the cursor's own error.
IoResult<std::span<const std::uint8_t>> table_at(ByteCursor& cursor, std::int64_t position, std::uint64_t size) {
    if (auto moved = cursor.seek(SeekFrom::Start, position); !moved) return std::unexpected(moved.error());
    return cursor.read_view(size);
}

// Answers "is the NUL-terminated text at this position valid UTF-8" for many positions in time
// linear in the bytes after the first one asked, however the names overlap.
class NameChecker {
public:
    // NoTerminator means no NUL byte follows the position before the data ends; Invalid means a
    // character on the way to the NUL is not valid UTF-8.
    enum class Result : std::uint8_t { Valid, Invalid, NoTerminator };

    // The walk runs backwards, so each position can reuse the result already stored for the text
    // after its first character. `terminated` turns true once a NUL has been met at or after the
    // position. The table costs one entry per byte from `first` to the end, and it stays empty
    // when `first` lies past the data.
    NameChecker(std::span<const std::uint8_t> data, std::uint64_t first) : data_(data), first_(first) {
        if (first_ >= data_.size()) return;
        results_.resize(data_.size() - first_);
        bool terminated = false;
        // This visits every position from the last byte down to `first`, with `first` included.
        for (std::uint64_t p = data_.size(); p-- > first_;) {
            results_[p - first_] = result_from(p, terminated);
        }
    }

    // Positions past the data are answered without the table. A caller passes no position below
    // `first`, which load_graph ensures by using the lowest name offset.
    Result at(std::uint64_t position) const {
        if (position >= data_.size()) return Result::NoTerminator;
        return results_[position - first_];
    }

private:
    // The text at p is its first character followed by the text after that character.
    Result result_from(std::uint64_t p, bool& terminated) {
        std::uint8_t lead = data_[p];
        if (lead == 0) {
            terminated = true;
            return Result::Valid;
        }
        // With no NUL at or after p, the text can never end, whatever its characters are.
        if (!terminated) return Result::NoTerminator;
        // The lead byte alone gives the sequence length. Bytes 0x80 to 0xC1 (continuation bytes or
        // overlong leads) and 0xF5 and up get 0, which marks them invalid.
        std::uint64_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
        // The character and at least one more byte for a terminator must fit in the data. With 10
        // bytes, p = 8 and a length of 2 give 10 >= 10, so the text is invalid.
        if (length == 0 || p + length >= data_.size()) return Result::Invalid;
        std::string_view character(reinterpret_cast<const char*>(data_.data() + p), length);
        if (!quarn::is_valid_utf8(character)) return Result::Invalid;
        // The result at p + length is already known because the walk runs backwards, and the check
        // above keeps that index inside the table.
        return results_[p + length - first_];
    }

    std::span<const std::uint8_t> data_;
    std::uint64_t first_;
    std::vector<Result> results_;
};

// What a graph load holds at once, counted before each buffer is taken.
class LoadMemory {
public:
    explicit LoadMemory(std::uint64_t most) : most_(most) {}

    IoResult<void> take(std::uint64_t bytes) {
        // held_ never exceeds most_, so this subtraction cannot wrap, while held_ + bytes could.
        // With most 100 and held 90, taking 20 is refused because 20 > 10.
        if (bytes > most_ - held_) return std::unexpected(IoError::out_of_memory());
        held_ += bytes;
        return {};
    }
    // Callers give back only amounts they took earlier, so held_ cannot drop below zero.
    void give_back(std::uint64_t bytes) { held_ -= bytes; }
    std::uint64_t held() const { return held_; }

private:
    std::uint64_t most_;
    std::uint64_t held_ = 0;
};

// Sequential reads of constants or operand ids from the blob; a value must lie wholly inside it.
class BlobReader {
public:
    // The offset comes straight from an instance record. If it lies past the blob, every read
    // fails.
    BlobReader(std::span<const std::uint8_t> blob, std::uint32_t offset) : blob_(blob), position_(offset) {}

    // take advances first, so the value sits at the four bytes just passed. The comma expression
    // stores the value and then yields true.
    bool read(std::uint32_t& value) { return take(4) && (value = u32_at(blob_, position_ - 4), true); }
    bool read(float& value) { return take(4) && (value = f32_at(blob_, position_ - 4), true); }
    // Fields are read in order, and the chain stops at the first failure, leaving the remaining
    // fields unset.
    bool read(quarn::Vector3& value) { return read(value.x) && read(value.y) && read(value.z); }
    bool read(quarn::Quaternion& value) { return read(value.x) && read(value.y) && read(value.z) && read(value.w); }
    bool read(std::array<float, 2>& value) { return read(value[0]) && read(value[1]); }

private:
    bool take(std::uint64_t size) {
        // The position is tested first so that the subtraction cannot wrap. With an 8-byte blob at
        // position 6, asking for 4 fails because 2 < 4.
        if (position_ > blob_.size() || blob_.size() - position_ < size) return false;
        position_ += size;
        return true;
    }

    std::span<const std::uint8_t> blob_;
    std::uint64_t position_;
};

using OpcodeBox = std::unique_ptr<GeistOpcode>;

// Constants first, then operand ids, each in the record's field order.
template <class Record, class... Constants>
OpcodeBox decode(BlobReader& constants, BlobReader& operands, Constants Record::*... constant_fields,
                 std::same_as<std::uint32_t Record::*> auto... operand_fields) {
    // Every decoded opcode must fit the size that load_graph charges per opcode.
    static_assert(sizeof(Record) <= geist_memory::LARGEST_OPCODE);
    auto record = std::make_unique<Record>();
    // The fold stops at the first value that runs off the blob. The resulting nullptr is reported
    // by load_graph as an unexpected end of data.
    if (!(constants.read(record.get()->*constant_fields) && ...)) return nullptr;
    if (!(operands.read(record.get()->*operand_fields) && ...)) return nullptr;
    return record;
}

// A stored type hash paired with the decoder for that opcode's record.
struct OpcodeType {
    std::uint32_t hash;
    OpcodeBox (*decode)(BlobReader& constants, BlobReader& operands);
};

// Opcode types by the type hash the graph stores.
using C = BlobReader;
// In each entry, the explicit template types give the constant fields, in order, before the
// operand id fields. Foot, for example, reads a quaternion rotation and a vector position from the
// constants, and every later field is an operand id.
const OpcodeType OPCODE_TYPES[] = {
    {0xCC713F4C,
     [](C& c, C& o) {
         using R = GeistOpcodeAssign3;
         return decode<R>(c, o, &R::from, &R::to);
     }},
    {0x5215AAEF,
     [](C& c, C& o) {
         using R = GeistOpcodeAssign4;
         return decode<R>(c, o, &R::from, &R::to);
     }},
    {0xE511BEA8,
     [](C& c, C& o) {
         using R = GeistOpcodeConstant3;
         return decode<R, quarn::Vector3>(c, o, &R::value, &R::to);
     }},
    {0x7B752B0B,
     [](C& c, C& o) {
         using R = GeistOpcodeConstant4;
         return decode<R, quarn::Quaternion>(c, o, &R::value, &R::to);
     }},
    {0xB4210FC2,
     [](C& c, C& o) {
         using R = GeistOpcodeConstraintAim;
         return decode<R>(c, o, &R::position, &R::at_position, &R::up_position, &R::orientation);
     }},
    {0xC98F3993,
     [](C& c, C& o) {
         using R = GeistOpcodeFoot;
         return decode<R, quarn::Quaternion, quarn::Vector3>(
             c, o, &R::rotation, &R::position, &R::plant_position, &R::plant_orientation, &R::rel_target_position,
             &R::rel_target_orientation, &R::rel_base_orientation, &R::weight, &R::ankle_position,
             &R::ankle_orientation, &R::out_toe_position, &R::out_toe_orientation, &R::out_ankle_position,
             &R::out_ankle_orientation);
     }},
    {0x68FA132F,
     [](C& c, C& o) {
         using R = GeistOpcodeOrientationFromSpace;
         return decode<R>(c, o, &R::space, &R::from, &R::to);
     }},
    {0xF63FE48B,
     [](C& c, C& o) {
         using R = GeistOpcodeOrientationToSpace;
         return decode<R>(c, o, &R::space, &R::from, &R::to);
     }},
    {0x728B6C6B,
     [](C& c, C& o) {
         using R = GeistOpcodeOrientationInterpolation;
         return decode<R>(c, o, &R::from, &R::to, &R::weight, &R::orientation);
     }},
    {0xA67C657A,
     [](C& c, C& o) {
         using R = GeistOpcodePolePositionResolve;
         return decode<R>(c, o, &R::space, &R::origin, &R::target, &R::angle, &R::position);
     }},
    {0x0B267B15,
     [](C& c, C& o) {
         using R = GeistOpcodePositionFromSpace;
         return decode<R>(c, o, &R::space_orientation, &R::space_position, &R::in_position, &R::out_position);
     }},
    {0x926429E0,
     [](C& c, C& o) {
         using R = GeistOpcodePositionToSpace;
         return decode<R>(c, o, &R::space_orientation, &R::space_position, &R::in_position, &R::out_position);
     }},
    {0x52EF54C7,
     [](C& c, C& o) {
         using R = GeistOpcodePositionInterpolation;
         return decode<R>(c, o, &R::from, &R::to, &R::weight, &R::position);
     }},
    {0x297C98F1,
     [](C& c, C& o) {
         using R = GeistOpcodeRotation;
         return decode<R, quarn::Quaternion>(c, o, &R::rotation, &R::from, &R::to);
     }},
    {0x77B281AD, [](C& c, C& o) { return decode<GeistOpcodeTransform>(c, o); }},
    {0xB469456F,
     [](C& c, C& o) {
         using R = GeistOpcodeTranslation;
         return decode<R, quarn::Vector3>(c, o, &R::translation, &R::space, &R::from, &R::to);
     }},
    {0xFC7A9C25,
     [](C& c, C& o) {
         using R = GeistOpcodeTriangulateration;
         return decode<R, std::array<float, 2>>(c, o, &R::distance, &R::origin, &R::target, &R::pole, &R::orientation0,
                                                &R::orientation1, &R::position0, &R::position1);
     }},
    {0x28E44688,
     [](C& c, C& o) {
         using R = GeistOpcodeTwist;
         // Twist reads two vectors and a float weight as constants before its three orientation
         // operand ids.
         return decode<R, quarn::Vector3, quarn::Vector3, float>(c, o, &R::position0, &R::position1, &R::weight,
                                                                 &R::parent_orientation, &R::in_orientation,
                                                                 &R::out_orientation);
     }},
};

// A linear search by hash; an unknown hash gives nullptr, which load_graph turns into invalid data
// naming the hash.
const OpcodeType* opcode_type(std::uint32_t hash) {
    for (const OpcodeType& type : OPCODE_TYPES) {
        if (type.hash == hash) return &type;
    }
    return nullptr;
}

// The byte count is computed in 32 bits and so wraps.
IoResult<void> skip_u32s(ByteCursor& cursor, std::uint32_t count) {
    auto moved = cursor.skip(static_cast<std::uint32_t>(4u * count));
    if (!moved) return std::unexpected(moved.error());
    return {};
}

// Steps over the joint section's tables up to the joint count, which it returns.
IoResult<std::uint32_t> read_joint_count(ByteCursor& cursor, std::uint32_t block_size) {
    // The joint section sits behind the 4-byte size word and the S-byte block; the sum wraps at 32
    // bits.
    const std::uint32_t start = block_size + 4u;
    if (auto moved = cursor.seek(SeekFrom::Start, start); !moved) return std::unexpected(moved.error());
    auto record_bytes = cursor.read_u32();
    if (!record_bytes) return std::unexpected(record_bytes.error());
    auto record_count = cursor.read_u32();
    if (!record_count) return std::unexpected(record_count.error());
    // These bytes are read only so that a short table fails here. The seek below goes by the byte
    // size alone.
    if (auto records = cursor.read_view(*record_count * JOINT_SKIPPED_RECORD_SIZE); !records) {
        return std::unexpected(records.error());
    }
    if (auto moved = cursor.seek(SeekFrom::Start, static_cast<std::uint32_t>(start + 8u + *record_bytes)); !moved) {
        return std::unexpected(moved.error());
    }
    // Each entry is a sized name, a count, an unused word and that many u32 values.
    auto entries = cursor.read_u32();
    if (!entries) return std::unexpected(entries.error());
    // Each entry takes at least 12 bytes, so a hostile count runs out of data, not of time.
    for (std::uint32_t i = 0; i < *entries; ++i) {
        if (auto name = quarn::read_sized_text_view(cursor); !name) return std::unexpected(name.error());
        auto count = cursor.read_u32();
        if (!count) return std::unexpected(count.error());
        if (auto unused = cursor.read_u32(); !unused) return std::unexpected(unused.error());
        if (auto skipped = skip_u32s(cursor, *count); !skipped) return std::unexpected(skipped.error());
    }
    // Two lists follow, each a count and then that many u32 values.
    for (int list = 0; list < 2; ++list) {
        auto count = cursor.read_u32();
        if (!count) return std::unexpected(count.error());
        if (auto skipped = skip_u32s(cursor, *count); !skipped) return std::unexpected(skipped.error());
    }
    // The joint count is the sum of the first two of the five words, wrapping at 32 bits; words of
    // 3 and 5 give 8 joints.
    auto counts = cursor.read_view(20);
    if (!counts) return std::unexpected(counts.error());
    return static_cast<std::uint32_t>(u32_at(*counts, 0) + u32_at(*counts, 4));
}

// A node met again on its own parent chain loses its parent, so every chain ends at a root.
void break_parent_cycles(std::vector<GeistNode>& nodes) {
    // New nodes are unvisited, OnChain nodes lie on the chain walked from the current start, and
    // Done nodes were settled by earlier walks. Because each node is marked once, the whole pass
    // is linear.
    enum class Mark : std::uint8_t { New, OnChain, Done };
    std::vector<Mark> marks(nodes.size(), Mark::New);
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < nodes.size(); ++start) {
        chain.clear();
        std::size_t node = start;
        // A walk stops at a Done node, since that node's chain has already been shown to end at a
        // root.
        while (marks[node] == Mark::New) {
            marks[node] = Mark::OnChain;
            chain.push_back(node);
            auto parent = nodes[node].parent;
            if (!parent) break;
            // Meeting a node already on this chain means a cycle. With 0 → 1 → 0, the walk from 0
            // reaches 0 again and clears node 0's parent, making node 0 the root.
            if (marks[*parent] == Mark::OnChain) {
                nodes[*parent].parent.reset();
                break;
            }
            node = *parent;
        }
        for (std::size_t on_chain : chain) marks[on_chain] = Mark::Done;
    }
}

}  // namespace

// Only stored names are lower-cased; `name` is compared as given, so a name with capitals never
// matches. The first matching index wins.
std::optional<std::size_t> find_joint_by_name(std::span<const std::string> joint_names, std::string_view name) {
    for (std::size_t i = 0; i < joint_names.size(); ++i) {
        if (quarn::to_lower(joint_names[i]) == name) return i;
    }
    return std::nullopt;
}

// The origin node is appended after the joints. A missing id falls back to one of the unbound
// variables that load_graph adds after the graph's own.
void GeistEmulator::push_origin_node(std::optional<std::uint32_t> position_id,
                                     std::optional<std::uint32_t> orientation_id) {
    GeistNode origin;
    origin.name = "origin";
    origin.position_variable = position_id.value_or(GEIST_UNBOUND_POSITION);
    origin.orientation_variable = orientation_id.value_or(GEIST_UNBOUND_ORIENTATION);
    nodes.push_back(std::move(origin));
}

// All graph state is cleared before reading. Every buffer is charged against max_bytes before it
// is taken, and graph_bytes records what stays charged at the end.
IoResult<void> GeistEmulator::load_graph(ByteCursor& cursor, std::uint64_t max_bytes) {
    LoadMemory memory(max_bytes);
    variables.clear();
    variable_by_hash.clear();
    variable_by_id.clear();
    keys.clear();
    opcodes.clear();
    nodes.clear();
    last_frame = 0;

    auto header = cursor.read_view(HEADER_SIZE);
    if (!header) return std::unexpected(header.error());
    const std::uint32_t block_size = u32_at(*header, 0);
    const std::uint32_t variable_table = u32_at(*header, 4);
    const std::uint32_t blob_offset = u32_at(*header, 16);
    const std::uint32_t instance_table = u32_at(*header, 20);
    const std::uint32_t type_table = u32_at(*header, 24);
    const std::uint32_t string_table = u32_at(*header, 36);
    const std::uint32_t variable_count = u32_at(*header, 40);
    const std::uint32_t instance_count = u32_at(*header, 52);
    const std::uint32_t type_count = u32_at(*header, 56);
    const std::uint32_t blob_size = u32_at(*header, 68);

    std::optional<std::uint32_t> origin_position, origin_orientation;
    // With no variables, no names are checked, and only the three unbound variables are charged.
    if (variable_count > 0) {
        auto table = table_at(cursor, absolute(variable_table), variable_count * VARIABLE_RECORD_SIZE);
        if (!table) return std::unexpected(table.error());
        // Name offsets count from 4 bytes past the string table offset; the sum wraps at 32 bits.
        const std::uint32_t names_start = static_cast<std::uint32_t>(string_table + 4u);
        // The checker covers only bytes from the lowest name on. With 1000 bytes of data and a
        // lowest name at 600, it keeps 400 results; a lowest name past the end costs nothing.
        std::uint32_t lowest_name = UINT32_MAX;
        for (std::uint32_t i = 0; i < variable_count; ++i) {
            lowest_name = std::min(lowest_name, static_cast<std::uint32_t>(names_start + u32_at(*table, i * 16)));
        }
        // The checker keeps a result for each byte from the lowest name on.
        const std::uint64_t checked = cursor.length() - std::min<std::uint64_t>(lowest_name, cursor.length());
        // The three extra variables are the unbound ones added below. The checker's bytes are
        // given back once every name has passed.
        if (auto taken = memory.take(checked + (variable_count + 3ull) * geist_memory::VARIABLE); !taken) {
            return taken;
        }
        const NameChecker names(cursor.data(), lowest_name);
        variables.reserve(variable_count + 3u);
        for (std::uint32_t i = 0; i < variable_count; ++i) {
            const std::size_t at = i * VARIABLE_RECORD_SIZE;
            // Each name is validated here and then dropped; only its hash is kept.
            switch (names.at(static_cast<std::uint32_t>(names_start + u32_at(*table, at)))) {
                case NameChecker::Result::Valid: break;
                case NameChecker::Result::Invalid: return std::unexpected(IoError::invalid_data());
                case NameChecker::Result::NoTerminator: return std::unexpected(IoError::unexpected_eof());
            }
            const std::uint32_t name_hash = u32_at(*table, at + 8);
            const std::uint16_t type_code = static_cast<std::uint16_t>(u32_at(*table, at + 12));
            const std::uint32_t id = u32_at(*table, at + 12) >> 16;
            // A type code whose low bits are not 1 to 4 has no default value and is refused.
            auto value = default_value_for_type_code(type_code);
            if (!value) {
                return std::unexpected(invalid_data(fmt::format(
                    "geist variable {} has type code {:#06x}, whose low bits are not 1 to 4", i, type_code)));
            }
            // A repeated hash or id replaces the earlier map entry, so the map points to the
            // variable read last.
            if (name_hash == ORIGIN_ORIENTATION_HASH) origin_orientation = id;
            if (name_hash == ORIGIN_POSITION_HASH) origin_position = id;
            variable_by_hash[name_hash] = variables.size();
            variable_by_id[id] = variables.size();
            variables.push_back({*value, name_hash, type_code});
        }
        memory.give_back(checked);
    } else if (auto taken = memory.take(3 * geist_memory::VARIABLE); !taken) {
        return taken;
    }
    // These three are reachable by id only, and their id also fills the field that holds a real
    // variable's name hash. The type codes are 3 for position, 1 for scale and 4 for orientation.
    for (auto [value, id, type_code] : {std::tuple{GeistValue{quarn::Vector3{}}, GEIST_UNBOUND_POSITION, 3},
                                        std::tuple{GeistValue{0.0f}, GEIST_UNBOUND_SCALE, 1},
                                        std::tuple{GeistValue{quarn::Quaternion{}}, GEIST_UNBOUND_ORIENTATION, 4}}) {
        variable_by_id[id] = variables.size();
        variables.push_back({value, id, static_cast<std::uint16_t>(type_code)});
    }

    std::span<const std::uint8_t> blob;
    // With no blob, the span stays empty, so any opcode that reads a constant or an operand fails.
    if (blob_size > 0) {
        auto bytes = table_at(cursor, absolute(blob_offset), blob_size);
        if (!bytes) return std::unexpected(bytes.error());
        blob = *bytes;
    }
    auto instances = table_at(cursor, absolute(instance_table), instance_count * OPCODE_RECORD_SIZE);
    if (!instances) return std::unexpected(instances.error());
    auto types = table_at(cursor, absolute(type_table), type_count * OPCODE_RECORD_SIZE);
    if (!types) return std::unexpected(types.error());

    // Records beyond the shorter of the two tables are ignored.
    const std::uint32_t opcode_count = std::min(instance_count, type_count);
    if (auto taken = memory.take(std::uint64_t{opcode_count} * geist_memory::OPCODE); !taken) return taken;
    opcodes.reserve(opcode_count);
    for (std::uint32_t i = 0; i < opcode_count; ++i) {
        const std::size_t at = i * OPCODE_RECORD_SIZE;
        const std::uint32_t hash = u32_at(*instances, at + 16);
        // The records at the same index in the two tables must name the same type.
        if (const std::uint32_t type_hash = u32_at(*types, at + 16); type_hash != hash) {
            return std::unexpected(invalid_data(
                fmt::format("geist opcode {} has type hash {:#010x} in its type record but {:#010x} in its instance", i,
                            type_hash, hash)));
        }
        const OpcodeType* type = opcode_type(hash);
        if (type == nullptr) {
            return std::unexpected(
                invalid_data(fmt::format("geist opcode {} has the unknown type hash {:#010x}", i, hash)));
        }
        // Constants and operand ids are read from separate offsets in the same blob.
        BlobReader constants(blob, u32_at(*instances, at));
        BlobReader operands(blob, u32_at(*instances, at + 8));
        OpcodeBox opcode = type->decode(constants, operands);
        if (!opcode) return std::unexpected(IoError::unexpected_eof());
        opcodes.push_back(std::move(opcode));
    }

    // This leaves the cursor at the first joint.
    auto joint_count = read_joint_count(cursor, block_size);
    if (!joint_count) return std::unexpected(joint_count.error());
    std::vector<std::string> joint_names;
    std::vector<std::span<const std::uint8_t>> joint_records;
    // Every joint takes at least 44 bytes: no more can be reserved than the data could hold. Each
    // name is counted as it is read, before it is copied out.
    const std::uint64_t possible = std::min<std::uint64_t>(*joint_count, cursor.remaining() / (4 + JOINT_RECORD_SIZE));
    // Each joint takes at least 4 length bytes plus a 40-byte record, so 440 remaining bytes allow
    // 10 joints even if the count says 1000. The extra node is the origin.
    if (auto taken = memory.take(possible * geist_memory::JOINT_READ +
                                 (possible + 1) * (geist_memory::NODE + geist_memory::NAME_BLOCKS));
        !taken) {
        return taken;
    }
    joint_names.reserve(possible);
    joint_records.reserve(possible);
    std::uint64_t name_bytes = 0;
    for (std::uint32_t i = 0; i < *joint_count; ++i) {
        auto name = quarn::read_sized_text_view(cursor);
        if (!name) return std::unexpected(name.error());
        auto record = cursor.read_view(JOINT_RECORD_SIZE);
        if (!record) return std::unexpected(record.error());
        // Both copies of the name, the lowered one and the kept one, are charged before it is
        // copied out. The lowered bytes are given back at the end.
        const std::uint64_t bytes = name->size() * (geist_memory::LOWERED_NAME_BYTE + geist_memory::KEPT_NAME_BYTE);
        if (auto taken = memory.take(bytes); !taken) return taken;
        name_bytes += name->size();
        joint_names.emplace_back(*name);
        joint_records.push_back(*record);
    }

    // The first joint of each lower-cased name, as find_joint_by_name would find it.
    std::vector<std::string> lowered;
    // Lowered is reserved up front and never grows past that size, so the views kept in
    // first_of_name keep pointing at live strings.
    lowered.reserve(joint_names.size());
    quarn::HashMap<std::string_view, std::size_t> first_of_name;
    for (const std::string& name : joint_names) lowered.push_back(quarn::to_lower(name));
    // try_emplace keeps the earliest joint for a repeated lowered name.
    for (std::size_t i = 0; i < lowered.size(); ++i) first_of_name.try_emplace(lowered[i], i);

    nodes.reserve(joint_names.size() + 1);
    for (std::size_t j = 0; j < joint_names.size(); ++j) {
        GeistNode node;
        // A joint becomes a root when its lowered name has no entry, when the entry holds no
        // parent, or when the parent name is not a joint here.
        if (auto bone_parent = bone_parents.find(lowered[j]);
            bone_parent != bone_parents.end() && bone_parent->second) {
            if (auto parent = first_of_name.find(*bone_parent->second); parent != first_of_name.end()) {
                node.parent = parent->second;
            }
        }
        if (auto bind = bind_poses.find(lowered[j]); bind != bind_poses.end()) {
            node.bind_position = bind->second.position;
            node.bind_rotation = bind->second.rotation;
        }
        const auto record = joint_records[j];
        // The name is moved out; from here on only the lowered copies are read.
        node.name = std::move(joint_names[j]);
        // Variable ids are taken as stored and are not checked against the variable tables here.
        node.position_variable = u32_at(record, 0);
        node.scale_variable = u32_at(record, 4);
        node.orientation_variable = u32_at(record, 8);
        node.offset = {f32_at(record, 12), f32_at(record, 16), f32_at(record, 20)};
        node.rotation = {f32_at(record, 24), f32_at(record, 28), f32_at(record, 32), f32_at(record, 36)};
        nodes.push_back(std::move(node));
    }
    break_parent_cycles(nodes);
    // The origin is added after cycles are broken and has no parent.
    push_origin_node(origin_position, origin_orientation);
    // This returns what was needed only while reading: the joint read buffers and the lowered
    // names. Kept names, nodes, opcodes and variables stay charged in graph_bytes.
    memory.give_back(possible * geist_memory::JOINT_READ + name_bytes * geist_memory::LOWERED_NAME_BYTE);
    graph_bytes = memory.held();
    return {};
}

}  // namespace ombrel
