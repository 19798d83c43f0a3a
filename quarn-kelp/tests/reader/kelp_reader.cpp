/*
 * Turns kelp bytes back into a tree of parsed nodes and properties. read_kelp_file loads a whole
 * file into memory and hands it to parse_kelp, which reads the 16-byte file header and then each
 * root through parse_node, which recurses into properties and children. Every read goes through
 * one Cursor, which throws ParseFault when a count or length asks for more bytes than remain.
 * parse_kelp catches the fault and returns its message, so callers only ever see an expected. The
 * accessors on the parsed structs reinterpret a property's raw bytes by its type code after
 * parsing.
 */
#include "quarn-kelp/tests/reader/kelp_reader.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <fmt/format.h>

namespace quarn::fixtures {
namespace {

// Element bytes by type code, written out from the format's table; 0 marks String.
std::optional<std::size_t> element_bytes(std::uint16_t type) {
    switch (type) {
        case 0x0062: return 1;   // b
        case 0x0068: return 2;   // h
        case 0x0069: return 4;   // i
        case 0x006C: return 8;   // l
        case 0x0066: return 4;   // f
        case 0x0064: return 8;   // d
        case 0x0073: return 0;   // s
        case 0x7632: return 8;   // 2v
        case 0x7633: return 12;  // 3v
        case 0x7634: return 16;  // 4v
        // An unknown code yields nothing, which parse_property reports as a fault with the
        // record's offset.
        default: return std::nullopt;
    }
}

// A fault in the bytes; caught in parse_kelp, so none leaves the reader.
struct ParseFault {
    std::string what;
};

// Reads forward over a span; every take checks remaining() first, so no read passes the end and a
// failed take leaves the position where it was.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

    template <class T>
    T take() {
        // memcpy copies sizeof(T) bytes in the machine's byte order with no alignment need;
        // take<std::uint32_t>() at position 4 returns bytes 4..7 and moves to 8.
        T value;
        std::memcpy(&value, take_bytes(sizeof(T)).data(), sizeof(T));
        return value;
    }
    std::span<const std::uint8_t> take_bytes(std::uint64_t count) {
        // count is 64-bit so a count times element size from parse_property is compared whole
        // instead of wrapping.
        if (remaining() < count) throw ParseFault{fmt::format("{} bytes missing at {}", count, position_)};
        auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

ParsedKelpProperty parse_property(Cursor& cursor) {
    ParsedKelpProperty property;
    // The record is 2 bytes of type, 2 of name length and 4 of count, then the name, then the
    // values; start is kept so a bad type code is reported where its record began.
    const auto start = cursor.position();
    property.type = cursor.take<std::uint16_t>();
    const auto name_length = cursor.take<std::uint16_t>();
    property.count = cursor.take<std::uint32_t>();
    const auto element = element_bytes(property.type);
    if (!element) throw ParseFault{fmt::format("unknown type code {:#06x} at {}", property.type, start)};
    const auto name = cursor.take_bytes(name_length);
    property.name.assign(name.begin(), name.end());
    if (*element == 0) {
        // Each String element runs to a zero byte; a missing terminator runs the cursor out of
        // bytes and faults, and count 0 reads nothing.
        for (std::uint32_t i = 0; i < property.count; ++i) {
            std::string text;
            for (char byte = cursor.take<char>(); byte != '\0'; byte = cursor.take<char>()) text.push_back(byte);
            property.strings.push_back(std::move(text));
        }
    } else {
        // Widened before multiplying: count 0x10000000 of a 16-byte type is 2^32 bytes, which
        // would wrap to 0 in 32 bits and pass the check.
        const auto values = cursor.take_bytes(std::uint64_t(property.count) * *element);
        property.bytes.assign(values.begin(), values.end());
    }
    return property;
}

ParsedKelpNode parse_node(Cursor& cursor) {
    ParsedKelpNode node;
    const auto start = cursor.position();
    // The node header is 4 + 4 + 8 + 4 + 4 = 24 bytes, so a node with no properties or children
    // must state size 24.
    const auto identifier = cursor.take_bytes(4);
    node.identifier.assign(identifier.begin(), identifier.end());
    node.size = cursor.take<std::uint32_t>();
    node.hash = cursor.take<std::uint64_t>();
    const auto property_count = cursor.take<std::uint32_t>();
    const auto child_count = cursor.take<std::uint32_t>();
    for (std::uint32_t i = 0; i < property_count; ++i) node.properties.push_back(parse_property(cursor));
    for (std::uint32_t i = 0; i < child_count; ++i) node.children.push_back(parse_node(cursor));
    // The size field counts the whole record, header, properties and every nested child included.
    if (cursor.position() - start != node.size) {
        throw ParseFault{fmt::format("node \"{}\" at {} says {} bytes and took {}", node.identifier, start, node.size,
                                     cursor.position() - start)};
    }
    return node;
}

template <class T>
std::vector<T> values_of(const std::vector<std::uint8_t>& bytes) {
    // A trailing partial element is dropped: 10 bytes read as std::uint32_t give two values.
    // memcpy is skipped when empty because data() may then be null.
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Pre-order: a node is listed before its children, and children in file order.
void collect(const ParsedKelpNode& node, std::vector<const ParsedKelpNode*>& nodes) {
    nodes.push_back(&node);
    for (const auto& child : node.children) collect(child, nodes);
}

}  // namespace

std::vector<std::uint64_t> ParsedKelpProperty::integers() const {
    // Narrow values are widened to 64 bits by the vector's range constructor; any type other than
    // these four codes gives an empty list.
    switch (type) {
        case 0x0062: {
            auto v = values_of<std::uint8_t>(bytes);
            return {v.begin(), v.end()};
        }
        case 0x0068: {
            auto v = values_of<std::uint16_t>(bytes);
            return {v.begin(), v.end()};
        }
        case 0x0069: {
            auto v = values_of<std::uint32_t>(bytes);
            return {v.begin(), v.end()};
        }
        case 0x006C: return values_of<std::uint64_t>(bytes);
        default: return {};
    }
}

std::vector<std::int32_t> ParsedKelpProperty::signed_integers() const {
    return type == 0x0069 ? values_of<std::int32_t>(bytes) : std::vector<std::int32_t>{};
}

std::vector<float> ParsedKelpProperty::floats() const {
    const bool float_type = type == 0x0066 || type == 0x7632 || type == 0x7633 || type == 0x7634;
    return float_type ? values_of<float>(bytes) : std::vector<float>{};
}

const ParsedKelpProperty* ParsedKelpNode::property(std::string_view name) const {
    for (const auto& p : properties) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

const ParsedKelpProperty& ParsedKelpNode::get(std::string_view name) const {
    // One static empty property is shared, so the returned reference stays valid after the call.
    static const ParsedKelpProperty missing;
    const auto* found = property(name);
    return found != nullptr ? *found : missing;
}

std::vector<std::string> ParsedKelpNode::property_names() const {
    std::vector<std::string> names;
    for (const auto& p : properties) names.push_back(p.name);
    return names;
}

std::vector<const ParsedKelpNode*> ParsedKelpNode::children_with(std::string_view wanted) const {
    std::vector<const ParsedKelpNode*> found;
    for (const auto& child : children) {
        if (child.identifier == wanted) found.push_back(&child);
    }
    return found;
}

std::expected<ParsedKelpFile, std::string> parse_kelp(std::span<const std::uint8_t> bytes) {
    try {
        Cursor cursor(bytes);
        const auto magic = cursor.take_bytes(4);
        // Only the magic is checked here; version and flags are returned as read and judged by
        // read_kelp_root.
        if (std::string_view(reinterpret_cast<const char*>(magic.data()), 4) != "kelp") {
            return std::unexpected(std::string("no \"kelp\" magic"));
        }
        ParsedKelpFile file;
        file.version = cursor.take<std::uint32_t>();
        const auto root_count = cursor.take<std::uint32_t>();
        file.flags = cursor.take<std::uint32_t>();
        for (std::uint32_t i = 0; i < root_count; ++i) file.roots.push_back(parse_node(cursor));
        // Bytes left after the last root fail the parse even when every node checked out.
        if (cursor.remaining() != 0) {
            return std::unexpected(fmt::format("{} bytes after the last root", cursor.remaining()));
        }
        return file;
    } catch (const ParseFault& fault) {
        return std::unexpected(fault.what);
    }
}

std::expected<ParsedKelpFile, std::string> read_kelp_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return parse_kelp(bytes);
}

std::expected<ParsedKelpNode, std::string> read_kelp_root(const std::filesystem::path& path) {
    auto file = read_kelp_file(path);
    if (!file) return std::unexpected(file.error());
    if (file->version != 1 || file->flags != 0 || file->roots.size() != 1) {
        return std::unexpected(
            fmt::format("version {}, flags {}, {} roots", file->version, file->flags, file->roots.size()));
    }
    // The root is moved out of the parsed file, which is dropped on return.
    return std::move(file->roots[0]);
}

std::vector<const ParsedKelpNode*> depth_first(const ParsedKelpNode& root) {
    // Pointers refer into root's child vectors and stay valid only while root is alive and
    // unchanged.
    std::vector<const ParsedKelpNode*> nodes;
    collect(root, nodes);
    return nodes;
}

}  // namespace quarn::fixtures
