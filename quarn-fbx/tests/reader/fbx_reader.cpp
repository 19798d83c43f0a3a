/*
 * Parses a binary FBX byte span into a tree of FbxReadNode records for tests to inspect. read_fbx
 * checks the fixed header, then lets Reader walk the top-level records. Reader keeps one cursor
 * and the first error. record reads a head, a name, the properties and then the children,
 * recursing for each child, and property decodes one value by its type code. After the top-level
 * null record, the remaining bytes must equal the expected footer exactly.
 */
#include "quarn-fbx/tests/reader/fbx_reader.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace quarn::fbx_test {
namespace {

constexpr std::array<std::uint8_t, 27> HEADER{'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ',  'F', 'B',  'X',  ' ', 'B', 'i',
                                              'n', 'a', 'r', 'y', ' ', ' ', 0,   0x1A, 0,   0xE8, 0x1C, 0,   0};

struct Reader {
    std::span<const std::uint8_t> data;
    std::uint64_t at = 0;
    // Only the first failure is kept, with the cursor position at that moment, so the false
    // returns unwinding through callers do not overwrite it.
    std::string error;

    bool fail(std::string message) {
        if (error.empty()) error = fmt::format("{} (at byte {})", message, at);
        return false;
    }
    bool take(std::uint64_t count, std::span<const std::uint8_t>& out) {
        if (count > data.size() - at) return fail("record runs past the end of the file");
        out = data.subspan(at, count);
        at += count;
        return true;
    }
    template <class T>
    bool take(T& value) {
        std::span<const std::uint8_t> bytes;
        if (!take(sizeof(T), bytes)) return false;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return true;
    }

    // Gives the bytes per scalar or array element. It returns 0 for S, R and unknown codes, which
    // property never passes here.
    std::size_t element_size(char code) {
        switch (code) {
            case 'C':
            case 'B':
            case 'b':
            case 'c': return 1;
            case 'Y':
            case 'y': return 2;
            case 'I':
            case 'F':
            case 'i':
            case 'f': return 4;
            case 'D':
            case 'L':
            case 'd':
            case 'l': return 8;
        }
        return 0;
    }

    bool property(FbxReadProperty& property) {
        std::uint8_t code = 0;
        if (!take(code)) return false;
        property.code = char(code);
        std::span<const std::uint8_t> bytes;
        switch (code) {
            case 'C':
            case 'B':
            case 'Y':
            case 'I':
            case 'F':
            case 'D':
            case 'L':
                // A scalar is its code byte followed by exactly its element size, with no length
                // field.
                if (!take(element_size(char(code)), bytes)) return false;
                break;
            case 'S':
            case 'R': {
                std::uint32_t length = 0;
                // Texts and raw blobs carry a 32-bit byte length and then that many bytes; a
                // length of 0 gives an empty value.
                if (!take(length) || !take(length, bytes)) return false;
                break;
            }
            case 'b':
            case 'c':
            case 'y':
            case 'i':
            case 'f':
            case 'd':
            case 'l': {
                std::uint32_t count = 0, encoding = 0, length = 0;
                if (!take(count) || !take(encoding) || !take(length)) return false;
                // An array has a head of count, encoding and length before its elements. Only
                // encoding 0 is accepted, and the length must equal count times element size,
                // computed in 64 bits so a large count cannot wrap; 3 doubles need a length of 24.
                if (encoding != 0) return fail("compressed array");
                if (std::uint64_t(count) * element_size(char(code)) != length)
                    return fail("array length disagrees with its count");
                if (!take(length, bytes)) return false;
                break;
            }
            default: return fail(fmt::format("unknown type code {:#04x}", code));
        }
        property.bytes.assign(bytes.begin(), bytes.end());
        return true;
    }

    // One record; `null` tells a null record, which is not added.
    bool record(FbxReadNode& node, bool& null) {
        // The offset is taken before the head so tests can find the record's bytes.
        node.offset = at;
        std::uint32_t end = 0, count = 0, length = 0;
        std::uint8_t name_length = 0;
        if (!take(end) || !take(count) || !take(length) || !take(name_length)) return false;
        // A null record is a 13-byte head of all zeros with no name bytes after it, and the caller
        // does not add it.
        null = end == 0 && count == 0 && length == 0 && name_length == 0;
        if (null) return true;
        std::span<const std::uint8_t> name;
        if (!take(name_length, name)) return false;
        node.name.assign(name.begin(), name.end());
        // end is an absolute file offset. It must lie within the file and not before the bytes
        // already read.
        if (end > data.size() || end < at)
            return fail(fmt::format("record \"{}\" has a bad end offset {}", node.name, end));
        const std::uint64_t properties_start = at;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!property(node.properties.emplace_back())) return false;
        }
        // The declared property list length must match the bytes the properties actually took.
        if (at - properties_start != length)
            return fail(fmt::format("record \"{}\": property list length {} but {} bytes", node.name, length,
                                    at - properties_start));
        // Reaching end right after the properties means there are no children. That is allowed
        // only for a record with properties, since one without must still carry a null record.
        if (at == end) {
            if (count == 0)
                return fail(fmt::format("record \"{}\" without properties lacks its null record", node.name));
            return true;
        }
        // Children are read until a null record, and reaching end first means the closing null
        // record is missing.
        for (;;) {
            if (at >= end)
                return fail(
                    fmt::format("children of \"{}\" run past its end offset {} without a null record", node.name, end));
            FbxReadNode child;
            bool child_null = false;
            if (!record(child, child_null)) return false;
            if (child_null) break;
            node.children.push_back(std::move(child));
        }
        // After the null record the cursor must sit exactly on end, so stray bytes inside a record
        // fail.
        if (at != end) return fail(fmt::format("record \"{}\" ends at {}, its end offset says {}", node.name, at, end));
        return true;
    }
};

}  // namespace

std::int64_t FbxReadProperty::as_long() const {
    // Widens each integer scalar by its code. One-byte codes read unsigned, and any other code
    // gives 0.
    switch (code) {
        case 'L': {
            std::int64_t v;
            std::memcpy(&v, bytes.data(), 8);
            return v;
        }
        case 'I': {
            std::int32_t v;
            std::memcpy(&v, bytes.data(), 4);
            return v;
        }
        case 'Y': {
            std::int16_t v;
            std::memcpy(&v, bytes.data(), 2);
            return v;
        }
        case 'C':
        case 'B': return bytes[0];
    }
    return 0;
}

double FbxReadProperty::as_double() const {
    if (code == 'D') {
        double v;
        std::memcpy(&v, bytes.data(), 8);
        return v;
    }
    if (code == 'F') {
        float v;
        std::memcpy(&v, bytes.data(), 4);
        return v;
    }
    return 0;
}

std::string FbxReadProperty::as_text() const { return {bytes.begin(), bytes.end()}; }

std::vector<double> FbxReadProperty::doubles() const {
    std::vector<double> values;
    if (code == 'd') {
        values.resize(bytes.size() / 8);
        std::memcpy(values.data(), bytes.data(), values.size() * 8);
    } else if (code == 'f') {
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, bytes.data() + i, 4);
            values.push_back(v);
        }
    }
    return values;
}

std::vector<std::int64_t> FbxReadProperty::integers() const {
    std::vector<std::int64_t> values;
    // The element width follows the code, with 1 for c, b and any code not listed.
    std::size_t size = code == 'l' ? 8 : code == 'i' ? 4 : code == 'y' ? 2 : 1;
    for (std::size_t i = 0; i + size <= bytes.size(); i += size) {
        std::int64_t v = 0;
        if (size == 8) {
            std::memcpy(&v, bytes.data() + i, 8);
        } else if (size == 4) {
            std::int32_t w;
            std::memcpy(&w, bytes.data() + i, 4);
            v = w;
        } else if (size == 2) {
            std::int16_t w;
            std::memcpy(&w, bytes.data() + i, 2);
            v = w;
        } else {
            v = bytes[i];
        }
        values.push_back(v);
    }
    return values;
}

const FbxReadNode* FbxReadNode::child(std::string_view wanted) const {
    for (const auto& c : children) {
        if (c.name == wanted) return &c;
    }
    return nullptr;
}

std::vector<const FbxReadNode*> FbxReadNode::all(std::string_view wanted) const {
    std::vector<const FbxReadNode*> found;
    for (const auto& c : children) {
        if (c.name == wanted) found.push_back(&c);
    }
    return found;
}

const FbxReadNode* FbxReadNode::p(std::string_view wanted) const {
    // Finds the first child of Properties70 whose first property, read as text, equals the name.
    const auto* properties = child("Properties70");
    if (!properties) return nullptr;
    for (const auto& entry : properties->children) {
        if (!entry.properties.empty() && entry.properties[0].as_text() == wanted) return &entry;
    }
    return nullptr;
}

const FbxReadNode* FbxFile::record(std::string_view wanted) const {
    for (const auto& r : records) {
        if (r.name == wanted) return &r;
    }
    return nullptr;
}

std::expected<FbxFile, std::string> read_fbx(std::span<const std::uint8_t> bytes) {
    // The first 27 bytes must match HEADER exactly, and anything shorter fails here.
    if (bytes.size() < HEADER.size() || !std::equal(HEADER.begin(), HEADER.end(), bytes.begin())) {
        return std::unexpected("not an FBX 7400 binary header");
    }
    Reader reader{bytes, HEADER.size(), {}};
    FbxFile file;
    for (;;) {
        FbxReadNode node;
        bool null = false;
        if (!reader.record(node, null)) return std::unexpected(reader.error);
        // The top level ends at its own null record, and any bytes after it are taken as the
        // footer.
        if (null) break;
        file.records.push_back(std::move(node));
    }
    constexpr std::array<std::uint8_t, 16> id{0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                              0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
    constexpr std::array<std::uint8_t, 16> magic{0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                 0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    auto footer = bytes.subspan(reader.at);
    // The footer must be exactly 166 bytes: the id in its first 16, two fixed bytes at 26 and 27,
    // the magic in its last 16, and zeros everywhere else.
    if (footer.size() != 166) return std::unexpected(fmt::format("footer of {} bytes, not 166", footer.size()));
    std::array<std::uint8_t, 166> expected{};
    std::copy(id.begin(), id.end(), expected.begin());
    expected[26] = 0xE8;
    expected[27] = 0x1C;
    std::copy(magic.begin(), magic.end(), expected.end() - 16);
    if (!std::equal(footer.begin(), footer.end(), expected.begin())) return std::unexpected("footer bytes differ");
    return file;
}

std::expected<FbxFile, std::string> read_fbx_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only a failure to open is reported here; otherwise all the bytes are parsed as read_fbx
    // would.
    if (!in) return std::unexpected("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_fbx(bytes);
}

}  // namespace quarn::fbx_test
