/*
 * Holds the naming rules behind every asset id and display name. Ids hash a text built per kind;
 * image ids pick one option by usage, and raw file ids join type, name and locale.
 * display_name_part returns a view into the record's own name whenever the shown text is a slice
 * of it. Only when it returns none does display_name build a new string with the per-kind helpers.
 * The two functions must agree on which cases add text.
 */
#include "src/catalogue/asset_names.hpp"

#include <array>
#include <charconv>
#include <variant>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace ombrel {
namespace {

// Locale::EnUs and its neighbours, in code order from 400.
constexpr std::uint16_t FIRST_LOCALE = 400;
// Index = locale code − 400. For example, code 407 gives entry 7, "EnUs".
constexpr std::array<std::string_view, 36> LOCALE_TEXTS{
    "ArAe", "ArSa", "BgBg", "CsCz", "DaDk", "DeDe", "EnGb", "EnUs", "EsEs", "EsMx", "FiFi", "FrCa",
    "FrFr", "ElGr", "HeIl", "HuHu", "ItIt", "JaJp", "KoKr", "NlNl", "NbNo", "NoNo", "PlPl", "PtBr",
    "PtPt", "RoRo", "RuRu", "SkSk", "SvSe", "ThTh", "TrTr", "UkUa", "ViVn", "ZhCn", "ZhHk", "ZhTw",
};

// The image option words, and the usages whose id keeps a word other than "mtlkind".
constexpr std::string_view MTLKIND = "mtlkind";
constexpr std::string_view SPLATTYPE = "splattype";
constexpr std::string_view ECLAYERREGION = "eclayerregion";
constexpr std::string_view SMOOTHNESSNORMAL = "smoothnessnormal";
constexpr std::uint32_t USAGE_SMOOTHNESS_NORMAL = 4;
constexpr std::uint32_t USAGE_COLOUR_VARIATION = 5;  // shown with "_cv"
constexpr std::uint32_t USAGE_SPLAT = 24;
constexpr std::uint32_t USAGE_EC_LAYER_REGION = 25;

constexpr std::string_view HAIR_PREFIX = "hairs/";

// Bytes of the fixed prefix of a world's name.
constexpr std::size_t WORLD_PREFIX_SIZE = 26;

// Usage 25 gives "eclayerregion", 24 gives "splattype", and 4 gives "smoothnessnormal". Every
// other usage, including colour variation (5), falls back to "mtlkind".
std::string_view option_word(std::uint32_t usage) {
    switch (usage) {
        case USAGE_EC_LAYER_REGION: return ECLAYERREGION;
        case USAGE_SPLAT: return SPLATTYPE;
        case USAGE_SMOOTHNESS_NORMAL: return SMOOTHNESSNORMAL;
        default: return MTLKIND;
    }
}

// The last "$"-separated option that starts with `word`, or empty when none does.
std::string_view last_option(std::string_view options, std::string_view word) {
    // Every part is scanned and the last match wins. For "mtlkind_a$x$mtlkind_b" with word
    // "mtlkind" the result is "mtlkind_b". The test is a prefix test, so "mtlkindx" also matches.
    // A trailing "$" leaves options empty, which ends the loop.
    std::string_view found;
    while (!options.empty()) {
        const auto end = options.find('$');
        const std::string_view part = options.substr(0, end);
        if (part.starts_with(word)) {
            found = part;
        }
        options = end == std::string_view::npos ? std::string_view{} : options.substr(end + 1);
    }
    return found;
}

std::string concat(std::string_view a, std::string_view b) {
    std::string text;
    text.reserve(a.size() + b.size());
    text.append(a).append(b);
    return text;
}

// The name up to its first "$"; animations sharing it share one id.
std::string_view animation_id_text(std::string_view name) { return name.substr(0, name.find('$')); }

// The text is "type/name/locale", with "None" standing in for no locale. Entries differing only in
// type word or locale therefore get different ids. The + 2 reserves room for the two slashes.
std::uint64_t raw_file_id(const RawFileRecord& raw_file) {
    const std::string_view name = raw_file.location.name;
    const std::string_view locale = locale_text(raw_file.location.locale);
    std::string text;
    text.reserve(raw_file.type_name.size() + name.size() + locale.size() + 2);
    text.append(raw_file.type_name).append("/").append(name).append("/").append(locale);
    return name_hash(text);
}

}  // namespace

// XXH3_64bits uses the default seed, 0.
std::uint64_t name_hash(std::string_view text) { return XXH3_64bits(text.data(), text.size()); }

std::uint64_t lowercase_name_hash(std::string_view text) { return name_hash(quarn::to_lower(text)); }

std::string_view asset_name_before_dot(std::string_view name) { return name.substr(0, name.find('.')); }

// Trace for "tex/a.tga$mtlkind_x$foo" with usage 0: base is "tex/a.tga", the option is
// "mtlkind_x", and the id is the hash of "tex/a.tga_mtlkind_x". Only the base is searched for
// ".lwo" or ".stsdk".
std::uint64_t image_asset_id(const ImageRecord& image) {
    const std::string_view name = image.location.name;
    const auto dollar = name.find('$');
    const std::string_view base = name.substr(0, dollar);
    // Model-embedded textures keep every option in their id.
    if (base.find(".lwo") != std::string_view::npos || base.find(".stsdk") != std::string_view::npos) {
        return name_hash(name);
    }
    // With no "$", base is the whole name.
    if (dollar == std::string_view::npos) {
        return name_hash(base);
    }
    const std::string_view option = last_option(name.substr(dollar + 1), option_word(image.usage));
    // Options exist, but none starts with the usage's word. Images differing only in such options
    // share the base's id.
    if (option.empty()) {
        return name_hash(base);
    }
    std::string text;
    text.reserve(base.size() + 1 + option.size());
    text.append(base).append("_").append(option);
    return name_hash(text);
}

// Splat and layer-region images show their full name, options included. Colour variation shows the
// name before its first dot plus "_cv", so "a.tga$x" gives "a_cv".
std::string image_display_name(const ImageRecord& image) {
    const std::string_view name = image.location.name;
    switch (image.usage) {
        case USAGE_SPLAT:
        case USAGE_EC_LAYER_REGION: return std::string(name);
        case USAGE_COLOUR_VARIATION: return concat(asset_name_before_dot(name), "_cv");
        default: return std::string(asset_name_before_dot(name));
    }
}

// rest keeps its leading dot. For "m.lwo$o" the result is "m_" followed by name_hash(".lwo$o") in
// lower-case hex. A "$" before the first dot adds no hash.
std::string model_display_name(const ModelRecord& model) {
    const std::string_view name = model.location.name;
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view rest = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);

    std::string text;
    // The 17 covers "_" plus up to 16 hex digits.
    text.reserve((model.resource_kind == ModelResourceKind::Hair ? HAIR_PREFIX.size() : 0) + base.size() + 17);
    if (model.resource_kind == ModelResourceKind::Hair) {
        text.append(HAIR_PREFIX);
    }
    text.append(base);
    if (rest.find('$') != std::string_view::npos) {
        // At least 8 lower-case hexadecimal digits.
        std::array<char, 16> digits{};
        // Base 16 gives lower-case digits, and 16 chars hold any 64-bit value, so the conversion
        // cannot run out of room.
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), name_hash(rest), 16).ptr;
        const auto count = static_cast<std::size_t>(end - digits.data());
        text.append("_");
        // Pads on the left with zeros to 8 digits; for example, hash 0xabc gives "00000abc".
        text.append(count < 8 ? 8 - count : 0, '0');
        text.append(digits.data(), count);
    }
    return text;
}

std::uint64_t material_asset_id(const MaterialRecord& material) {
    if (material.is_hair_material) {
        return name_hash(concat(HAIR_PREFIX, material.location.name));
    }
    return name_hash(material.location.name);
}

// Only ASCII upper-case letters are lowered. EnUs with name "x/y" gives "enus/x/y".
std::string raw_file_display_name(const RawFileRecord& raw_file) {
    const std::string_view name = raw_file.location.name;
    if (raw_file.location.locale == Locale::None) {
        return std::string(name);
    }
    std::string text(locale_text(raw_file.location.locale));
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    text.append("/").append(name);
    return text;
}

// A name of exactly 26 bytes leaves an empty view. The dot cut runs after the prefix is dropped,
// so a dot inside the prefix does not count.
std::string_view world_display_name(std::string_view name) {
    if (name.size() < WORLD_PREFIX_SIZE) {
        return asset_name_before_dot(name);
    }
    std::size_t cut = WORLD_PREFIX_SIZE;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        ++cut;  // a UTF-8 continuation byte: the character started before the cut
    }
    return asset_name_before_dot(name.substr(cut));
}

std::string_view locale_text(Locale locale) {
    const std::size_t code = static_cast<std::uint16_t>(locale);
    // Codes below 400 or at 436 and above give "None". The first test keeps the subtraction from
    // wrapping.
    if (code < FIRST_LOCALE || code - FIRST_LOCALE >= LOCALE_TEXTS.size()) {
        return "None";
    }
    return LOCALE_TEXTS[code - FIRST_LOCALE];
}

// Models hash the lower-cased name, so names differing only in case share an id. Animations and
// animation sets hash only the text before the first "$", so their variants share one id.
std::uint64_t Asset::id() const {
    return std::visit(
        quarn::Overloaded{
            [](const ImageRecord& image) { return image_asset_id(image); },
            [](const ModelRecord& model) { return lowercase_name_hash(model.location.name); },
            [](const MaterialRecord& material) { return material_asset_id(material); },
            [](const AnimationRecord& animation) { return name_hash(animation_id_text(animation.location.name)); },
            [](const AnimationSetRecord& set) { return name_hash(animation_id_text(set.location.name)); },
            [](const RawFileRecord& raw_file) { return raw_file_id(raw_file); },
            // Skeleton, World, World Entities: the whole name.
            [](const auto& other) { return name_hash(other.location.name); },
        },
        record);
}

// The views point into location.name and are valid only while the record lives. Each none here
// marks a case where display_name must add text: colour-variation images, hair models or models
// with "$" after the first dot, hair materials, and raw files with a locale. The model test checks
// the same range as model_display_name's rest.
std::optional<std::string_view> Asset::display_name_part() const {
    return std::visit(quarn::Overloaded{
                          [](const ImageRecord& image) -> std::optional<std::string_view> {
                              const std::string_view name = image.location.name;
                              switch (image.usage) {
                                  case USAGE_SPLAT:
                                  case USAGE_EC_LAYER_REGION: return name;
                                  case USAGE_COLOUR_VARIATION: return std::nullopt;
                                  default: return asset_name_before_dot(name);
                              }
                          },
                          [](const ModelRecord& model) -> std::optional<std::string_view> {
                              const std::string_view name = model.location.name;
                              const auto dot = name.find('.');
                              const bool hashed =
                                  dot != std::string_view::npos && name.find('$', dot) != std::string_view::npos;
                              if (model.resource_kind == ModelResourceKind::Hair || hashed) return std::nullopt;
                              return name.substr(0, dot);
                          },
                          [](const MaterialRecord& material) -> std::optional<std::string_view> {
                              if (material.is_hair_material) return std::nullopt;
                              return material.location.name;
                          },
                          [](const RawFileRecord& raw_file) -> std::optional<std::string_view> {
                              if (raw_file.location.locale != Locale::None) return std::nullopt;
                              return raw_file.location.name;
                          },
                          [](const WorldRecord& world) -> std::optional<std::string_view> {
                              return world_display_name(world.location.name);
                          },
                          // Skeleton, Animation, Animation Set, World Entities.
                          [](const auto& other) -> std::optional<std::string_view> {
                              return asset_name_before_dot(other.location.name);
                          },
                      },
                      record);
}

// Reached only for the cases where display_name_part returned none, so the material branch here
// always adds the hair prefix.
std::string Asset::display_name() const {
    if (const auto part = display_name_part()) {
        return std::string(*part);
    }
    return std::visit(quarn::Overloaded{
                          [](const ImageRecord& image) { return image_display_name(image); },
                          [](const ModelRecord& model) { return model_display_name(model); },
                          [](const MaterialRecord& material) { return concat(HAIR_PREFIX, material.location.name); },
                          [](const RawFileRecord& raw_file) { return raw_file_display_name(raw_file); },
                          [](const auto& other) { return std::string(asset_name_before_dot(other.location.name)); },
                      },
                      record);
}

}  // namespace ombrel
