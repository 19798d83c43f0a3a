/*
 * Reads and writes the settings record as one compact JSON object, using nlohmann::json only to
 * parse and to quote strings. Reading goes from read_settings_file, which bounds the size and
 * checks UTF-8, to parse_settings, which takes the top-level members collected by
 * top_level_members and hands each one to the FIELDS entry with the same key. Writing goes from
 * settings_text, which formats one value per FIELDS entry in the same order and joins each to its
 * key, to an OutputFile. FIELDS is therefore the shared schema: its order fixes the file's key
 * order, and its optional flags decide which keys a file may leave out.
 */
#include "quarn-app/settings_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn-utils/output_file.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn {

namespace {

using Json = nlohmann::json;

// Gives none both when the variable is unset and when it is set to an empty string, so an empty
// value falls back just as a missing one does.
std::optional<std::filesystem::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

#ifndef _WIN32
// A per-user folder as the desktop conventions name it: the variable, else under the home folder.
std::optional<std::filesystem::path> user_folder(const char* variable, const char* home_relative) {
    // An XDG variable with a non-empty value wins outright, and HOME is used only when that
    // variable is unset or empty; for example, with XDG_CONFIG_HOME unset and HOME set to /h, the
    // result is /h/.config.
    if (auto folder = environment_path(variable)) {
        return folder;
    }
    if (auto home = environment_path("HOME")) {
        return *home / home_relative;
    }
    return std::nullopt;
}
#endif

// The two per-user folders that config_dir checks: only roaming becomes part of the path, but both
// must be known.
struct UserDataFolders {
    std::optional<std::filesystem::path> roaming;
    std::optional<std::filesystem::path> local;
};

UserDataFolders user_data_folders() {
#ifdef _WIN32
    return {environment_path("APPDATA"), environment_path("LOCALAPPDATA")};
#else
    return {user_folder("XDG_CONFIG_HOME", ".config"), user_folder("XDG_DATA_HOME", ".local/share")};
#endif
}

// Maps a JSON string to the enumerator whose index in `names` holds the same text, so each names
// array must list its enum's values in declaration order. Matching is exact and case-sensitive,
// and a non-string or an unknown text gives none.
template <class Enum, std::size_t N>
std::optional<Enum> enum_from_text(const Json& value, const std::array<const char*, N>& names) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    for (std::size_t index = 0; index < N; ++index) {
        if (text == names[index]) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

// These arrays hold both the accepted spellings and the written ones: settings_text indexes them
// by enum value, and enum_from_text casts the matching index back.
constexpr std::array<const char*, 5> IMAGE_FILE_TYPES{"Dds", "Png", "Tiff", "Tga", "Pvr"};
constexpr std::array<const char*, 3> NORMAL_MAP_PROCESSINGS{"None", "OpenGl", "DirectX"};
constexpr std::array<const char*, 3> MATERIAL_PROCESSINGS{"Skip", "InModelFolder", "InMaterialFolder"};
constexpr std::array<const char*, 2> PREVIEW_CONTROLS{"Maya", "Blender"};

// Accepts only a non-negative integer JSON number that fits in 32 bits, so 4294967296, -1, 1.0 and
// true are all wrong forms; on failure the field is left untouched.
bool take_u32(const Json& value, std::uint32_t& field) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    field = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    return true;
}

bool take_bool(const Json& value, bool& field) {
    if (!value.is_boolean()) {
        return false;
    }
    field = value.get<bool>();
    return true;
}

template <class Enum, std::size_t N>
bool take_enum(const Json& value, const std::array<const char*, N>& names, Enum& field) {
    auto parsed = enum_from_text<Enum>(value, names);
    if (!parsed) {
        return false;
    }
    field = *parsed;
    return true;
}

// Null clears the path, and any string is kept as given, with no check that the folder exists.
bool take_output_directory(const Json& value, std::optional<std::filesystem::path>& field) {
    if (value.is_null()) {
        field.reset();
        return true;
    }
    if (!value.is_string()) {
        return false;
    }
    field = std::filesystem::path(value.get<std::string>());
    return true;
}

// All or nothing: one non-string element makes the whole list a wrong form and leaves the field as
// it was, rather than keeping the good entries.
bool take_last_files(const Json& value, std::optional<std::vector<std::filesystem::path>>& field) {
    if (value.is_null()) {
        field.reset();
        return true;
    }
    if (!value.is_array()) {
        return false;
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& element : value) {
        if (!element.is_string()) {
            return false;
        }
        paths.emplace_back(element.get<std::string>());
    }
    field = std::move(paths);
    return true;
}

// Any JSON number, whole or not, has the right form, and one that is not a valid scale is dropped
// to none instead of failing the parse. For example, 1e300 becomes infinity as a float and -2 is
// not above 0, so both read as none, while 1.5 is kept.
bool take_custom_scale(const Json& value, std::optional<float>& field) {
    if (value.is_null()) {
        field.reset();
        return true;
    }
    if (!value.is_number()) {
        return false;
    }
    const auto scale = static_cast<float>(value.get<double>());
    field = is_valid_custom_scale(scale) ? std::optional(scale) : std::nullopt;
    return true;
}

// One slot per field: the member's value converted into the record, or false for a wrong form.
struct FieldReader {
    const char* key;
    // Converts the value into its member of the record and returns false on a wrong form;
    // parse_settings then discards the whole record, so a partly written member does no harm.
    bool (*take)(const Json&, Settings&);
    // Whether the key may be missing from the file; a missing optional key keeps the record's
    // default value.
    bool optional;
};

// The order here is the written key order, and it must match the values array in settings_text
// entry for entry, since the two are paired by index.
constexpr std::array<FieldReader, 18> FIELDS{{
    {"version", [](const Json& v, Settings& s) { return take_u32(v, s.version); }, false},
    {"load_settings", [](const Json& v, Settings& s) { return take_u32(v, s.load_settings); }, false},
    {"model_settings", [](const Json& v, Settings& s) { return take_u32(v, s.model_settings); }, false},
    {"model_material_processing",
     [](const Json& v, Settings& s) { return take_enum(v, MATERIAL_PROCESSINGS, s.model_material_processing); }, false},
    {"anim_settings", [](const Json& v, Settings& s) { return take_u32(v, s.anim_settings); }, false},
    {"audio_settings", [](const Json& v, Settings& s) { return take_u32(v, s.audio_settings); }, false},
    // "Pvr" has no writer: a file that still names it exports DDS.
    {"image_file_type",
     [](const Json& v, Settings& s) {
         if (!take_enum(v, IMAGE_FILE_TYPES, s.image_file_type)) {
             return false;
         }
         if (s.image_file_type == ImageFileType::Pvr) {
             s.image_file_type = ImageFileType::Dds;
         }
         return true;
     },
     false},
    {"image_normal_map_processing",
     [](const Json& v, Settings& s) { return take_enum(v, NORMAL_MAP_PROCESSINGS, s.image_normal_map_processing); },
     false},
    {"output_directory", [](const Json& v, Settings& s) { return take_output_directory(v, s.output_directory); }, true},
    {"preview_controls", [](const Json& v, Settings& s) { return take_enum(v, PREVIEW_CONTROLS, s.preview_controls); },
     false},
    {"preview_overlay", [](const Json& v, Settings& s) { return take_bool(v, s.preview_overlay); }, false},
    {"auto_scale", [](const Json& v, Settings& s) { return take_bool(v, s.auto_scale); }, false},
    {"far_clip", [](const Json& v, Settings& s) { return take_u32(v, s.far_clip); }, false},
    {"preview_window", [](const Json& v, Settings& s) { return take_bool(v, s.preview_window); }, false},
    {"custom_scale", [](const Json& v, Settings& s) { return take_custom_scale(v, s.custom_scale); }, true},
    {"last_files", [](const Json& v, Settings& s) { return take_last_files(v, s.last_files); }, true},
    {"volume", [](const Json& v, Settings& s) { return take_u32(v, s.volume); }, false},
    {"anim_bake", [](const Json& v, Settings& s) { return take_bool(v, s.anim_bake); }, false},
}};

// The members of the top-level object in file order, duplicates included, so that a faulty value
// counts even when a later member of the same key would replace it.
std::optional<std::vector<std::pair<std::string, Json>>> top_level_members(std::string_view text) {
    // Members are pushed as the callback sees them, so a repeated key appears once for each
    // occurrence, in file order.
    std::vector<std::pair<std::string, Json>> members;
    std::string key;
    // The parser reports a top-level key, and a scalar member value, at depth 1, and it reports a
    // nested object or array member by its end event at depth 1. Events at other depths belong to
    // nested content or to the top object itself and are skipped. Returning true keeps every value
    // in the parsed tree.
    auto collect = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) {
            key = parsed.get<std::string>();
        } else if (depth == 1 && (event == Json::parse_event_t::value || event == Json::parse_event_t::object_end ||
                                  event == Json::parse_event_t::array_end)) {
            members.emplace_back(key, parsed);
        }
        return true;
    };
    // The parser would skip a byte-order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // With exceptions off, malformed JSON gives a discarded value instead of throwing, and a valid
    // top-level array or scalar is refused by the object check.
    Json root = Json::parse(text.begin(), text.end(), collect, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    return members;
}

// Quotes and escapes the text as a one-line JSON string. The false keeps non-ASCII characters as
// raw UTF-8, and the replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing,
// which matters for paths that are not valid text.
std::string json_string(std::string_view text) {
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The widened value, shortest form that reads back as the same double; whole numbers keep ".0".
std::string custom_scale_json(float scale) {
    std::array<char, 64> buffer{};
    // With no precision given, std::to_chars writes the shortest text that reads back as the same
    // double. Because the float is widened first, 0.1f is written as 0.10000000149011612.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(scale));
    std::string text(buffer.data(), end);
    // A whole number such as 3.0f comes out as "3" and becomes "3.0"; text that already has a
    // point or an exponent is left alone.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

const std::filesystem::path& config_dir() {
    // Initialised once, on the first call, which C++ makes thread-safe; later changes to the
    // environment do not move the folder.
    static const std::filesystem::path folder = [] {
        const auto [roaming, local] = user_data_folders();
        // The working directory is used when either folder is missing, even though only the
        // roaming folder would appear in the path.
        if (!roaming || !local) {
            return std::filesystem::path("./");
        }
        return *roaming / "Kavrin" / "Trovekit" / "config";
    }();
    return folder;
}

bool is_valid_custom_scale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

std::filesystem::path settings_file_path(const std::filesystem::path& folder, std::string_view short_name) {
    // For example, "settings" in folder f gives f/settings.dat.
    return folder / (std::string(short_name) + ".dat");
}

std::optional<Settings> parse_settings(std::string_view text) {
    auto members = top_level_members(text);
    if (!members) {
        return std::nullopt;
    }
    Settings settings;
    // Marks which FIELDS entries have appeared at least once. Keys not in FIELDS are ignored and
    // do not fail the parse.
    std::array<bool, FIELDS.size()> filled{};
    // Members are applied in file order, so for a repeated key the last well-formed occurrence
    // wins. Any ill-formed occurrence, however, fails the whole text, even if a later one is fine.
    for (const auto& [key, value] : *members) {
        for (std::size_t index = 0; index < FIELDS.size(); ++index) {
            if (key != FIELDS[index].key) {
                continue;
            }
            if (!FIELDS[index].take(value, settings)) {
                return std::nullopt;
            }
            filled[index] = true;
        }
    }
    // A missing required key fails the text: a file without "volume" is refused, while a file
    // without "last_files" keeps that field's default.
    for (std::size_t index = 0; index < FIELDS.size(); ++index) {
        if (!filled[index] && !FIELDS[index].optional) {
            return std::nullopt;
        }
    }
    return settings;
}

std::string settings_text(const Settings& s) {
    // Joining the text by hand keeps the keys in FIELDS order; a nlohmann object would sort them.
    auto u32 = [](std::uint32_t value) { return std::to_string(value); };
    auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
    auto text = [](const char* value) { return json_string(value); };
    // Gives null when there is no list; otherwise each path is quoted, with commas between
    // entries, and a list size above 1 means an entry is already in.
    const auto file_list = [&] {
        if (!s.last_files) {
            return std::string("null");
        }
        std::string list(1, '[');
        for (const auto& path : *s.last_files) {
            if (list.size() > 1) {
                list += ',';
            }
            list += json_string(path.string());
        }
        list += ']';
        return list;
    };
    const std::string last_files = file_list();
    // One text per FIELDS entry, in the same order, so a new field must go at the same index here
    // and in FIELDS. A non-finite scale is written as null, while a finite zero or negative one is
    // written as a number that parse_settings would read back as none.
    const std::array<std::string, FIELDS.size()> values{
        u32(s.version),
        u32(s.load_settings),
        u32(s.model_settings),
        text(MATERIAL_PROCESSINGS[static_cast<std::size_t>(s.model_material_processing)]),
        u32(s.anim_settings),
        u32(s.audio_settings),
        text(IMAGE_FILE_TYPES[static_cast<std::size_t>(s.image_file_type)]),
        text(NORMAL_MAP_PROCESSINGS[static_cast<std::size_t>(s.image_normal_map_processing)]),
        s.output_directory ? json_string(s.output_directory->string()) : "null",
        text(PREVIEW_CONTROLS[static_cast<std::size_t>(s.preview_controls)]),
        boolean(s.preview_overlay),
        boolean(s.auto_scale),
        u32(s.far_clip),
        boolean(s.preview_window),
        s.custom_scale && std::isfinite(*s.custom_scale) ? custom_scale_json(*s.custom_scale) : "null",
        last_files,
        u32(s.volume),
        boolean(s.anim_bake),
    };
    std::string result = "{";
    for (std::size_t index = 0; index < FIELDS.size(); ++index) {
        if (index > 0) {
            result += ',';
        }
        // Keys pass through json_string just as values do, so every key is quoted and no white
        // space is written.
        result += json_string(FIELDS[index].key);
        result += ':';
        result += values[index];
    }
    result += '}';
    return result;
}

Settings read_settings_file(const std::filesystem::path& folder, std::string_view short_name) {
    const auto path = settings_file_path(folder, short_name);
    // The size is known before any byte is read, so an oversized file costs no time at start-up.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file, a folder in its place or any other error from file_size gives the defaults
    // without opening anything.
    if (error || size > SETTINGS_FILE_SIZE_LIMIT) {
        return Settings{};
    }
    // Binary mode reads the bytes unchanged, so the count read can be compared with the measured
    // size.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Settings{};
    }
    // Sized from the measured size. An empty file gives an empty text, which parse_settings
    // refuses, so the defaults are returned.
    std::string text(size, '\0');
    file.read(text.data(), static_cast<std::streamsize>(size));
    // A file that changed size since it was measured is read as faulty rather than in part.
    if (static_cast<std::uintmax_t>(file.gcount()) != size || file.peek() != std::ifstream::traits_type::eof() ||
        !is_valid_utf8(text)) {
        // Reached when the file shrank (gcount falls short), grew (peek finds more) or is not
        // valid UTF-8.
        return Settings{};
    }
    // A parse failure of any kind, such as a missing required key, gives the whole default record;
    // no single field is salvaged.
    return parse_settings(text).value_or(Settings{});
}

bool write_settings_file(const std::filesystem::path& folder, std::string_view short_name, const Settings& settings) {
    std::error_code error;
    // Creates nested folders as needed; a folder that already exists gives no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    auto file = OutputFile::create(settings_file_path(folder, short_name));
    // Stops at the first step that fails: nothing is written after a failed create, and nothing is
    // committed after a failed write.
    return file && file->write(settings_text(settings)) && file->commit();
}

std::string custom_scale_text(float scale) {
    std::array<char, 64> buffer{};
    const float magnitude = std::abs(scale);
    // The decimal range runs from 1e-4 up to, but not including, 1e16, plus zero. With no
    // precision given, std::to_chars writes the shortest text in the chosen format that reads back
    // as the same float.
    const bool decimal = magnitude == 0.0f || (magnitude >= 1e-4f && magnitude < 1e16f);
    auto format = decimal ? std::chars_format::fixed : std::chars_format::scientific;
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, format);
    std::string text(buffer.data(), end);
    if (decimal) {
        // The fixed form of a whole number has no point: 100.0f gives "100", which becomes
        // "100.0", and -0.0f becomes "-0.0".
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // "1e+20" and "1e-05" become "1e20" and "1e-5".
    auto e = text.find('e');
    // Infinity and NaN fail the range test (NaN compares false everywhere), so they reach the
    // scientific branch, where their text has no 'e'.
    if (e == std::string::npos) {
        return text;  // inf or nan
    }
    // For "1e-05", the exponent "-05" loses its sign to give "05" and then its leading zero to
    // give "5"; the result is "1e" plus "-" plus "5", that is "1e-5".
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    if (negative || exponent.front() == '+') {
        exponent.erase(0, 1);
    }
    // The min keeps at least one digit, so an all-zero exponent would stay "0" rather than become
    // empty.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    std::string shown = text.substr(0, e + 1);
    if (negative) {
        shown += '-';
    }
    return shown + exponent;
}

}  // namespace quarn
