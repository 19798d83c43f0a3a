/*
 * Reads a material's text declaration, and those of its parents, into a quarn::Material.
 * scan_declaration cuts the text into lines and feeds them to DeclarationScanner, which sorts each
 * line by the substrings it contains into texture paths, parent names and colour components.
 * add_declaration looks each texture up in the asset table by the hash of texture_id_text and
 * picks its usage, then recurses through read_in_walk into every parent; all levels share one
 * ParentWalk, which holds the set of materials already read and the current depth. read_material
 * seeds that set with the material itself. read_materials_by_name reads each distinct name once,
 * in parallel, and copies the result to repeated names.
 */
#include "src/readers/material_asset.hpp"

#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "quarn-utils/unicode_case.hpp"
#include "quarn-utils/utf8.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/entry_bounds.hpp"

namespace ombrel {

namespace {

using quarn::IoError;
using Usage = quarn::MaterialTextureRefUsage;

// Put in front of the location name by material_name for materials flagged as hair.
constexpr std::string_view HAIR_PREFIX = "hairs/";
// Used as the normal half of a smoothness texture's id when no normal texture with the same digit
// prefix was declared.
constexpr std::string_view FLAT_NORMAL = "textures/system/flat_normal.png";

// Hostile declarations could nest parents without end or name a great many; real materials stay
// far below both limits. A parent named again is not read again.
constexpr std::size_t MAX_PARENT_DEPTH = 64;
// The check compares this against read.size(), which also holds the starting material, hence the +
// 1 there.
constexpr std::size_t MAX_PARENT_READS = 1024;

// What a texture parameter is for. An empty short name means the parameter's own name; no usage
// means the usage comes from the image's own usage word.
struct ParameterRow {
    std::string_view name;
    std::optional<Usage> usage;
    std::string_view short_name;
};

// Matched against the exact parameter name. Example: "rockbase2normal" fixes no usage and has the
// short name "normal", so its id becomes path + "_mtlkind=normal" and its path goes into
// normal_paths.
constexpr std::array<ParameterRow, 47> PARAMETER_TABLE{{
    {"albedo", Usage::Albedo, ""},
    {"eyealbedomap", Usage::Albedo, ""},
    {"hairalbedomap", Usage::Albedo, ""},
    {"glassalbedomap", Usage::Albedo, ""},
    {"rockbase1albedo", Usage::Albedo, "albedodetails"},
    {"texturemap", Usage::Diffuse, ""},
    {"specular", Usage::Specular, ""},
    {"eyespecularmap", Usage::Specular, ""},
    {"hairspecularmap", Usage::Specular, ""},
    {"glassspecularmap", Usage::Specular, ""},
    {"normal", Usage::Normal, ""},
    {"eyenormalmap", Usage::Normal, ""},
    {"hairnormalmap", Usage::Normal, ""},
    {"glassnormalmap", Usage::Normal, ""},
    {"rockbase1normal", Usage::Normal, "normal"},
    {"smoothness", Usage::Gloss, ""},
    {"hairsmoothnessmap", Usage::Gloss, ""},
    {"glasssmoothnessmap", Usage::Gloss, ""},
    {"eyeouterlayersmoothnessmap", Usage::Gloss, ""},
    {"rockbase1smoothness", Usage::Gloss, "smoothness"},
    {"heightmap", Usage::Unknown, ""},
    {"rockbase2albedo", std::nullopt, "albedodetails"},
    {"rockdetail1albedo", std::nullopt, "albedodetails"},
    {"rockdetail2albedo", std::nullopt, "albedodetails"},
    {"rockmacroalbedo", std::nullopt, "albedounscaled"},
    {"rockbase2normal", std::nullopt, "normal"},
    {"rockmacronormal", std::nullopt, "normal"},
    {"rockdetail1normal", std::nullopt, "normal"},
    {"rockdetail2normal", std::nullopt, "normal"},
    {"wrinklenormalmap0", std::nullopt, "normal"},
    {"wrinklenormalmap1", std::nullopt, "normal"},
    {"wrinklenormalmap2", std::nullopt, "normal"},
    {"facevariationnormal0", std::nullopt, "normal"},
    {"facevariationnormal1", std::nullopt, "normal"},
    {"facevariationnormal2", std::nullopt, "normal"},
    {"facevariationnormal3", std::nullopt, "normal"},
    {"facevariationnormal4", std::nullopt, "normal"},
    {"facevariationnormal5", std::nullopt, "normal"},
    {"facevariationnormal6", std::nullopt, "normal"},
    {"rockbase2smoothness", std::nullopt, "smoothness"},
    {"rockmacrosmoothness", std::nullopt, "smoothness"},
    {"rockdetail1smoothness", std::nullopt, "smoothness"},
    {"rockdetail2smoothness", std::nullopt, "smoothness"},
    {"rockbasemask", std::nullopt, "blendmask"},
    {"layerblendmask", std::nullopt, "blendmask"},
    {"bloommaskmap", std::nullopt, "bloommask"},
    {"particletexturemap", std::nullopt, "particle"},
}};

// The usage an image's own usage word gives a texture whose parameter does not decide it.
std::optional<Usage> usage_of_image_word(std::uint32_t word) {
    // Words not listed give nullopt, which leaves the texture's usage Unknown.
    switch (word) {
        case 1: return Usage::Albedo;
        case 2:
        case 12: return Usage::Specular;
        case 3:
        case 11: return Usage::Normal;
        case 4: return Usage::Gloss;
        case 10: return Usage::Diffuse;
        default: return std::nullopt;
    }
}

// The colour block that is open; component lines count only while one is.
enum class ColourSlot { None, Albedo, Specular };

struct TextureEntry {
    std::string path;
    // The parameter name up to and including its first digit, e.g. "rockbase1" for
    // "rockbase1albedo"; nullopt when the name has no digit.
    std::optional<std::string> digit_prefix;
    std::string short_name;
    std::optional<Usage> usage;
};

// What one pass over the declaration's lines gathers.
struct Declaration {
    std::vector<TextureEntry> textures;
    // nullopt is the key for parameters without a digit.
    std::map<std::optional<std::string>, std::string> normal_paths;  // by digit prefix; the last wins
    std::vector<quarn::MaterialProperty> colours;
    // BaseBlendLayer parents go to the front so they are read first; inherit and
    // SecondaryBlendLayer parents go to the back in line order.
    std::deque<std::string> parents;
};

bool contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// Decodes one code point at at with U8_NEXT and sets width to the bytes it took; a malformed
// sequence gives c < 0 and counts as not a space.
bool is_unicode_space(std::string_view text, std::size_t at, std::size_t& width) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t offset = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), c);
    width = static_cast<std::size_t>(offset) - at;
    return c >= 0 && u_isUWhiteSpace(c);
}

std::string_view trim_start(std::string_view text) {
    std::size_t at = 0, width = 0;
    while (at < text.size() && is_unicode_space(text, at, width)) at += width;
    return text.substr(at);
}

// After trimming the front, steps back one code point at a time with U8_PREV until it meets a
// non-space or malformed sequence.
std::string_view trim(std::string_view text) {
    text = trim_start(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        std::int32_t start = end;
        UChar32 c = 0;
        U8_PREV(bytes, 0, start, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = start;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

// The text between the line's first double quote and the next one.
std::optional<std::string_view> quoted_value(std::string_view line) {
    const auto open = line.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = line.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

// A decimal float with optional sign, fraction and exponent, or inf, infinity or nan in any case;
// anything else is 0. Values beyond the float range become infinities or zeros.
float parse_component(std::string_view text) {
    // A single leading '+' is stripped because from_chars refuses it; "+-1" and "++1" give 0.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return 0.0f;
    }
    // from_chars would also take "nan(...)".
    if (contains(text, "(")) return 0.0f;
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Trailing characters make the whole value 0, e.g. "1.5f" or "1.0;".
    if (end != last) return 0.0f;
    if (error == std::errc{}) return value;
    if (error != std::errc::result_out_of_range) return 0.0f;

    // Beyond the float range: rounded from the double when that holds it, else by the exponent.
    const bool negative = text.starts_with('-');
    const float infinity = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    double wide = 0.0;
    // Example: "1e39" fits the double and exceeds float max, so it gives infinity; "1e400" does
    // not fit the double and has no "e-", so it also gives infinity; "-1e-400" gives -0.
    if (std::from_chars(first, last, wide, std::chars_format::general).ec == std::errc{}) {
        return std::abs(wide) > std::numeric_limits<float>::max() ? infinity : static_cast<float>(wide);
    }
    if (contains(text, "e-") || contains(text, "E-")) return negative ? -0.0f : 0.0f;
    return infinity;
}

// The first word of the line before a texture line: up to its first blank (a tab does not end
// it), or the rest of the line with its line end.
std::string parameter_name(const std::optional<std::string_view>& previous) {
    if (!previous) return {};
    const auto text = trim_start(*previous);
    return std::string(text.substr(0, text.find(' ')));
}

// Works line by line. previous_ holds the last kept line, whose first word names the parameter of
// the next texture line. slot_ and colour_ form one open colour block: a rootAlbedo, tipAlbedo,
// specular1 or specular2 line opens it, component lines fill it and a line with "}" closes it.
class DeclarationScanner {
public:
    // False when the line is dropped: it does not become the previous line.
    bool scan(std::string_view line) {
        // The order of the checks matters: a filePath line is never taken as a parent or colour
        // line, and a line that matched an earlier check does not close a colour block.
        if (contains(line, "filePath =")) return texture_line(line);
        if (contains(line, "inherit = ") || contains(line, "BaseBlendLayer =") ||
            contains(line, "SecondaryBlendLayer =")) {
            return parent_line(line);
        }
        if (contains(line, "rootAlbedo =") || contains(line, "tipAlbedo =")) {
            slot_ = ColourSlot::Albedo;
            return true;
        }
        if (contains(line, "specular1 =") || contains(line, "specular2 =")) {
            slot_ = ColourSlot::Specular;
            return true;
        }
        // Plain substrings, so e.g. "specular =" also contains "r ="; such lines count only while
        // a slot is open and a ';' is present.
        if ((contains(line, "r =") || contains(line, "g =") || contains(line, "b =") || contains(line, "a =")) &&
            contains(line, ";") && slot_ != ColourSlot::None) {
            return component_line(line);
        }
        if (contains(line, "}")) close_slot();
        return true;
    }

    // Stores a view, so the text given to scan_declaration has to outlive the scanner.
    void set_previous(std::string_view line) { previous_ = line; }
    Declaration take() && { return std::move(declaration_); }

private:
    bool texture_line(std::string_view line) {
        const auto value = quoted_value(line);
        if (!value) return false;
        TextureEntry entry;
        entry.path = quarn::to_lower(*value);
        // Empty or unquoted paths drop the line, so the line before it stays the previous line.
        if (entry.path.empty()) return false;

        const std::string parameter = parameter_name(previous_);
        const auto digit = parameter.find_first_of("0123456789");
        if (digit != std::string::npos) entry.digit_prefix = parameter.substr(0, digit + 1);
        entry.short_name = parameter;
        for (const auto& row : PARAMETER_TABLE) {
            if (row.name == parameter) {
                entry.usage = row.usage;
                if (!row.short_name.empty()) entry.short_name = row.short_name;
                break;
            }
        }
        // A later normal with the same prefix replaces the earlier one.
        if (entry.short_name == "normal") declaration_.normal_paths[entry.digit_prefix] = entry.path;
        declaration_.textures.push_back(std::move(entry));
        return true;
    }

    bool parent_line(std::string_view line) {
        const auto value = quoted_value(line);
        if (!value) return false;
        if (contains(line, "BaseBlendLayer")) {
            declaration_.parents.emplace_front(*value);
        } else {
            declaration_.parents.emplace_back(*value);
        }
        return true;
    }

    bool component_line(std::string_view line) {
        const auto equals = line.find('=');
        // equals is always found here, since scan only calls this for lines containing one of the
        // "x =" patterns.
        const auto semicolon = line.find(';', equals);
        if (semicolon == std::string_view::npos) return false;
        const float value = parse_component(trim(line.substr(equals + 1, semicolon - equals - 1)));
        const auto lead = trim_start(line);
        // The component is chosen by the line's first non-space character, so a line such as
        // "gamma = 2;" is kept but sets nothing.
        switch (lead.empty() ? '\0' : lead.front()) {
            case 'r': colour_.x = value; break;
            case 'g': colour_.y = value; break;
            case 'b': colour_.z = value; break;
            case 'a': colour_.w = value; break;
            default: break;
        }
        return true;
    }

    // Records the block with its usage and resets the colour to opaque white for the next block;
    // without an open slot a "}" does nothing.
    void close_slot() {
        if (slot_ == ColourSlot::None) return;
        const Usage usage = slot_ == ColourSlot::Albedo ? Usage::Albedo : Usage::Specular;
        declaration_.colours.push_back({colour_, usage});
        slot_ = ColourSlot::None;
        colour_ = {1.0f, 1.0f, 1.0f, 1.0f};
    }

    Declaration declaration_;
    std::optional<std::string_view> previous_;
    ColourSlot slot_ = ColourSlot::None;
    quarn::Vector4 colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

// Lines keep their '\n'; the last one may lack it. One line of invalid UTF-8 fails the whole
// declaration with invalid_data.
ReadResult<Declaration> scan_declaration(std::string_view text) {
    DeclarationScanner scanner;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        const auto line = text.substr(0, length);
        text.remove_prefix(length);
        if (!quarn::is_valid_utf8(line)) return std::unexpected(IoError::invalid_data());
        if (scanner.scan(line)) scanner.set_previous(line);
    }
    return std::move(scanner).take();
}

// The image display name's last normal component without its extension; "" when it has none.
std::string file_stem(std::string_view display_name) {
    std::string_view last;
    while (!display_name.empty()) {
        const auto separator = display_name.find_first_of("/\\");
        const auto component = display_name.substr(0, separator);
        if (!component.empty() && component != ".") last = component;
        display_name = separator == std::string_view::npos ? std::string_view{} : display_name.substr(separator + 1);
    }
    if (last == "..") return {};
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(last);
    return std::string(last.substr(0, dot));
}

// Builds the name whose hash finds the image in the asset table. Example: path "t/r.png" with
// short name "smoothness", digit prefix "rockbase1" and the rockbase1 normal "t/n.png" gives
// "t/r.png_smoothnessnormal=t/n.png".
std::string texture_id_text(const TextureEntry& entry, const Declaration& declaration) {
    // The short name is empty only when no parameter name was found on the line before.
    if (entry.short_name.empty()) return entry.path;
    if (entry.short_name == "smoothness") {
        const auto normal = declaration.normal_paths.find(entry.digit_prefix);
        const std::string_view normal_path =
            normal == declaration.normal_paths.end() ? FLAT_NORMAL : std::string_view(normal->second);
        return entry.path + "_smoothnessnormal=" + std::string(normal_path);
    }
    return entry.path + "_mtlkind=" + entry.short_name;
}

// What reading a material and its parents gathers: the textures and values of every material
// read, in the order they are met (each material's own, then each parent's in turn), before they
// are sorted by usage once.
struct ParentWalk {
    quarn::HashSet<std::uint64_t> read;  // the materials read so far, a parent's textures added once
    std::size_t depth = 0;               // the materials being read, down to the current parent
    std::vector<quarn::MaterialTextureRef> textures;
    std::vector<quarn::MaterialProperty> values;
};

ReadResult<void> read_in_walk(const MaterialRecord& material, const AssetTable& assets, ParentWalk& walk);

// Adds this material's textures and colours to the walk, then reads each of its parents
// depth-first, so each parent's whole subtree comes before the next parent's.
ReadResult<void> add_declaration(const Declaration& declaration, const AssetTable& assets, ParentWalk& walk) {
    // The usages this material's own textures took so far.
    std::bitset<static_cast<std::size_t>(Usage::Count)> taken;
    for (const auto& entry : declaration.textures) {
        const auto found = assets.find(name_hash(texture_id_text(entry, declaration)));
        // Textures whose id is not in the table, or is not an image, are skipped without error.
        if (found == assets.end()) continue;
        const auto* image = found->second.get<ImageRecord>();
        if (image == nullptr) continue;

        Usage usage = Usage::Unknown;
        if (entry.usage) {
            usage = *entry.usage;
        } else if (const auto from_image = usage_of_image_word(image->usage)) {
            // A usage from the image word goes only to the first texture of this material that
            // takes it; later ones become Unknown. Usages fixed by the table mark the same bits,
            // so an "albedo" parameter followed by an image whose word is 1 gives that image
            // Unknown. Each declaration starts with its own empty set.
            usage = taken[static_cast<std::size_t>(*from_image)] ? Usage::Unknown : *from_image;
        }
        taken[static_cast<std::size_t>(usage)] = true;
        walk.textures.push_back({.file_name = file_stem(image_display_name(*image)),
                                 .usage = usage,
                                 .name = {},
                                 .hash = image_asset_id(*image)});
    }
    walk.values.insert(walk.values.end(), declaration.colours.begin(), declaration.colours.end());

    // depth counts the materials on the chain down to the parents about to be read.
    ++walk.depth;
    for (const auto& parent_name : declaration.parents) {
        const auto found = assets.find(name_hash(parent_name));
        if (found == assets.end()) continue;
        const auto* parent = found->second.get<MaterialRecord>();
        if (parent == nullptr) continue;
        // Named before, or the material itself or one it is being read for (a cycle).
        if (!walk.read.insert(material_asset_id(*parent)).second) continue;
        // Either limit fails the whole read, not just this parent.
        if (walk.depth > MAX_PARENT_DEPTH || walk.read.size() > MAX_PARENT_READS + 1) {
            return std::unexpected(IoError::invalid_data());
        }
        if (auto inherited = read_in_walk(*parent, assets, walk); !inherited) return inherited;
    }
    --walk.depth;
    return {};
}

ReadResult<void> read_in_walk(const MaterialRecord& material, const AssetTable& assets, ParentWalk& walk) {
    // Only the MATERIAL_ENTRY part is read; its bytes are taken as text without a copy.
    auto data = material.location.read_data(MATERIAL_ENTRY);
    if (!data) return std::unexpected(data.error());
    const auto bytes = data->data();
    auto declaration = scan_declaration({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!declaration) return std::unexpected(declaration.error());
    return add_declaration(*declaration, assets, walk);
}

}  // namespace

std::string material_name(const MaterialRecord& material) {
    if (!material.is_hair_material) return std::string(material.location.name);
    return std::string(HAIR_PREFIX).append(material.location.name);
}

ReadResult<quarn::Material> read_material(const ReadContext& context, const MaterialRecord& material) {
    ParentWalk walk;
    // Seeding the set with the material's own id means a parent that names it back is skipped.
    walk.read.insert(material_asset_id(material));
    // Any failure anywhere in the parent chain fails the whole read, and the textures gathered so
    // far are dropped.
    if (auto read = read_in_walk(material, context.assets, walk); !read) return std::unexpected(read.error());
    quarn::Material result{.name = material_name(material), .textures = {}, .values = {}};
    result.insert_textures(std::move(walk.textures));
    result.insert_values(std::move(walk.values));
    return result;
}

// Used for names that are not in the table or are not materials.
quarn::Material not_found_material() { return quarn::Material{.name = "not_found", .textures = {}, .values = {}}; }

quarn::Material read_material_or_placeholder(const ReadContext& context, const MaterialRecord& material) {
    auto read = read_material(context, material);
    // A failed read still gives the material's name, with no textures or values.
    if (!read) return quarn::Material{.name = material_name(material), .textures = {}, .values = {}};
    return std::move(*read);
}

// For each name, the index of the first name with the same hash. Example: ["a", "b", "a"] gives
// [0, 1, 0]. Different strings with the same hash also collapse.
std::vector<std::size_t> first_of_same_material(std::span<const std::string> names) {
    quarn::HashMap<std::uint64_t, std::size_t> first_by_hash;
    std::vector<std::size_t> first(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        first[i] = first_by_hash.try_emplace(name_hash(names[i]), i).first->second;
    return first;
}

std::vector<quarn::Material> read_materials_by_name(const ReadContext& context, std::span<const std::string> names) {
    const auto first = first_of_same_material(names);
    std::vector<quarn::Material> materials(names.size());
    // The caller holds the table's read lock.
    quarn::isolated_parallel_for(names.size(), [&](std::size_t i) {
        if (first[i] != i) return;
        const auto found = context.assets.find(name_hash(names[i]));
        const auto* material = found == context.assets.end() ? nullptr : found->second.get<MaterialRecord>();
        materials[i] = material ? read_material_or_placeholder(context, *material) : not_found_material();
    });
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Runs after the parallel pass, when every first occurrence has been filled.
        if (first[i] != i) materials[i] = materials[first[i]];
    }
    return materials;
}

}  // namespace ombrel
