/*
 * Checks how Settings becomes the settings file's JSON text and back. It also covers how reading
 * and writing the file behave on missing, bad, oversized and unwritable files. Texts are made by
 * editing one default record with small string helpers and parsed with parse_settings. Files live
 * under a temporary folder and go through read_settings_file and write_settings_file with the name
 * "ombrel", which becomes ombrel.dat.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quarn-app/settings_file.hpp"
#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

// The exact text settings_text writes for default Settings: compact, in field order, with null for
// every unset optional. The helpers below edit it by key.
const std::string DEFAULT_TEXT =
    R"({"version":1,"load_settings":31,"model_settings":32,"model_material_processing":"InModelFolder",)"
    R"("anim_settings":2,"audio_settings":1,"image_file_type":"Png","image_normal_map_processing":"OpenGl",)"
    R"("output_directory":null,"preview_controls":"Maya","preview_overlay":true,"auto_scale":true,)"
    R"("far_clip":10000,"preview_window":false,"custom_scale":null,"last_files":null,"volume":30,"anim_bake":false})";

// DEFAULT_TEXT with `key`'s value replaced by `value`.
std::string with(const std::string& key, const std::string& value) {
    // Replaces from after the first `"key":` up to the next comma or closing brace, which holds
    // for every scalar or null default here. For example, with("volume", "30.0") yields
    // ..."volume":30.0,...
    const std::string marker = "\"" + key + "\":";
    auto text = DEFAULT_TEXT;
    const auto start = text.find(marker) + marker.size();
    auto end = text.find_first_of(",}", start);
    return text.replace(start, end - start, value);
}

std::string without(const std::string& key) {
    auto text = DEFAULT_TEXT;
    auto start = text.find("\"" + key + "\":");
    auto end = text.find_first_of(",}", start);
    // A member followed by a comma takes the comma with it. The last member, anim_bake, instead
    // takes the comma before it, so the object stays valid JSON.
    if (text[end] == ',')
        ++end;
    else
        --start;
    return text.erase(start, end - start);
}

TEST(SettingsFile, DefaultsAreWrittenInDeclarationOrderWithNulls) {
    EXPECT_EQ(settings_text(Settings{}), DEFAULT_TEXT);
    // Parsing the default text gives default Settings, so the two directions agree.
    EXPECT_EQ(parse_settings(DEFAULT_TEXT), Settings{});
}

// From the cases: only output_directory, custom_scale and last_files may be missing. Numbers must
// be integer literals within 32 bits unsigned, booleans true or false, and enums their exact
// names. Unknown keys of any shape are skipped. One object with trailing white space is allowed,
// with no byte-order mark. A repeated key must be valid every time, and the last one counts.
TEST(SettingsFile, AcceptsAndRejects) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"missing output_directory", without("output_directory"), true},
        {"missing custom_scale", without("custom_scale"), true},
        {"missing last_files", without("last_files"), true},
        {"missing volume", without("volume"), false},
        {"missing anim_bake", without("anim_bake"), false},
        {"volume as 30.0", with("volume", "30.0"), false},
        {"volume as 3e1", with("volume", "3e1"), false},
        {"far_clip negative", with("far_clip", "-1"), false},
        {"far_clip at 2^32", with("far_clip", "4294967296"), false},
        {"far_clip at 2^32-1", with("far_clip", "4294967295"), true},
        {"auto_scale as 1", with("auto_scale", "1"), false},
        {"enum in lower case", with("image_file_type", "\"png\""), false},
        {"enum unknown", with("preview_controls", "\"Houdini\""), false},
        {"enum as number", with("preview_controls", "0"), false},
        {"Pvr", with("image_file_type", "\"Pvr\""), true},
        {"output_directory number", with("output_directory", "3"), false},
        {"last_files with a number", with("last_files", "[\"a\",2]"), false},
        {"last_files as text", with("last_files", "\"a\""), false},
        {"custom_scale text", with("custom_scale", "\"2\""), false},
        {"unknown keys of any type", "{\"extra\":{\"a\":[1,{}]},\"more\":[null]," + DEFAULT_TEXT.substr(1), true},
        {"byte-order mark", "\xEF\xBB\xBF" + DEFAULT_TEXT, false},
        {"trailing text", DEFAULT_TEXT + "x", false},
        {"trailing white space", DEFAULT_TEXT + " \n\t", true},
        {"two objects", DEFAULT_TEXT + DEFAULT_TEXT, false},
        {"an array", "[" + DEFAULT_TEXT + "]", false},
        {"empty", "", false},
        {"duplicate, later valid", "{\"volume\":7," + DEFAULT_TEXT.substr(1), true},
        {"duplicate, earlier invalid", "{\"volume\":\"x\"," + DEFAULT_TEXT.substr(1), false},
        {"duplicate, later invalid", DEFAULT_TEXT.substr(0, DEFAULT_TEXT.size() - 1) + ",\"volume\":-3}", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_settings(c.text).has_value(), c.accepted) << c.what;
    }
}

TEST(SettingsFile, ReadValues) {
    // "Pvr" is accepted but reads as Dds.
    EXPECT_EQ(parse_settings(with("image_file_type", "\"Pvr\""))->image_file_type, ImageFileType::Dds);
    EXPECT_EQ(parse_settings(with("custom_scale", "2"))->custom_scale, 2.0f);
    EXPECT_EQ(parse_settings(with("custom_scale", "0.1"))->custom_scale, 0.1f);
    // A scale no user could type reads as none, and the rest of the file still counts.
    for (const char* scale : {"0", "-0.0", "-2", "1e39", "1e-50"}) {
        auto text = with("custom_scale", scale);
        // A second volume member is added before the closing brace, so reading 7 shows the members
        // after the scale were still read.
        text.insert(text.size() - 1, ",\"volume\":7");
        const auto read = parse_settings(text);
        ASSERT_TRUE(read) << scale;
        EXPECT_EQ(read->custom_scale, std::nullopt) << scale;
        EXPECT_EQ(read->volume, 7u) << scale;
    }
    // With a repeated key the later value wins, whichever of the two differs from the default.
    EXPECT_EQ(parse_settings("{\"volume\":7," + DEFAULT_TEXT.substr(1))->volume, 30u);
    EXPECT_EQ(parse_settings(DEFAULT_TEXT.substr(0, DEFAULT_TEXT.size() - 1) + ",\"volume\":7}")->volume, 7u);
    auto settings = parse_settings(with("last_files", "[\"a/b.pack\",\"c\"]"));
    ASSERT_TRUE(settings->last_files);
    EXPECT_EQ(*settings->last_files, (std::vector<std::filesystem::path>{"a/b.pack", "c"}));
}

// Writing creates the missing nested folders, escapes quotes, backslashes and non-ASCII text, and
// leaves only the settings file in the folder.
TEST(SettingsFile, RoundTripsThroughTheFile) {
    testing::TemporaryFolder folder;
    Settings settings;
    settings.load_settings = 0x7F;
    settings.model_material_processing = ModelMaterialProcessing::InMaterialFolder;
    settings.image_file_type = ImageFileType::Tga;
    settings.output_directory = "/out/\"quoted\" \\ ünï";
    settings.preview_controls = PreviewControls::Blender;
    settings.custom_scale = 0.1f;
    settings.last_files = std::vector<std::filesystem::path>{"/games/a.pack", "/games/b.resources"};
    settings.anim_bake = true;
    ASSERT_TRUE(write_settings_file(folder.path() / "nested" / "config", "ombrel", settings));

    const auto path = folder.path() / "nested" / "config" / "ombrel.dat";
    std::ifstream file(path);
    const auto json = nlohmann::json::parse(file);
    EXPECT_EQ(json["load_settings"], 0x7F);
    EXPECT_EQ(json["model_material_processing"], "InMaterialFolder");
    EXPECT_EQ(json["output_directory"], "/out/\"quoted\" \\ ünï");
    EXPECT_EQ(json["preview_controls"], "Blender");
    // The file holds the float's shortest text, so it is read as a double and narrowed before
    // comparing.
    EXPECT_EQ(static_cast<float>(json["custom_scale"].get<double>()), 0.1f);
    EXPECT_EQ(json["last_files"][1], "/games/b.resources");
    // The same 18 members as DEFAULT_TEXT, version included.
    EXPECT_EQ(json.size(), 18u);

    EXPECT_EQ(read_settings_file(folder.path() / "nested" / "config", "ombrel"), settings);
    // Exactly one entry: nothing else is left beside the written file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

// Each of these floats reads back unchanged, the largest included, and whole numbers keep a ".0".
// Infinity is written in a form that reads back as no scale.
TEST(SettingsFile, CustomScaleKeepsItsValue) {
    for (float scale : {100.0f, 0.1f, 1.5f, 1e20f, 1e-7f, 3.4028235e38f}) {
        Settings settings;
        settings.custom_scale = scale;
        EXPECT_EQ(parse_settings(settings_text(settings))->custom_scale, scale) << scale;
    }
    Settings whole;
    whole.custom_scale = 100.0f;
    EXPECT_NE(settings_text(whole).find("\"custom_scale\":100.0,"), std::string::npos);
    Settings infinite;
    infinite.custom_scale = std::numeric_limits<float>::infinity();
    EXPECT_EQ(parse_settings(settings_text(infinite))->custom_scale, std::nullopt);
}

// Shortest text with a ".0" on whole numbers. Exponent form is used from 1e16 up and from 1e-5
// down, while 0.0001 stays plain.
TEST(SettingsFile, CustomScaleText) {
    const std::pair<float, const char*> cases[] = {
        {1.5f, "1.5"},       {100.0f, "100.0"}, {0.0f, "0.0"}, {1e20f, "1e20"}, {1e-5f, "1e-5"},
        {0.0001f, "0.0001"}, {-2.25f, "-2.25"}, {0.1f, "0.1"}, {1e16f, "1e16"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(custom_scale_text(value), text) << value;
    }
}

TEST(SettingsFile, FaultyFilesGiveTheDefaults) {
    testing::TemporaryFolder folder;
    // A missing file gives defaults, and reading does not create it.
    EXPECT_EQ(read_settings_file(folder.path(), "ombrel"), Settings{});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "ombrel.dat"));
    // Non-JSON bytes and a valid record followed by garbage both give the whole defaults, not the
    // record's far_clip.
    for (const std::string& text : {std::string("\xFF\xFE"), with("far_clip", "50000") + "garbage"}) {
        std::ofstream(folder.path() / "ombrel.dat", std::ios::binary) << text;
        EXPECT_EQ(read_settings_file(folder.path(), "ombrel"), Settings{});
    }
    std::ofstream(folder.path() / "ombrel.dat", std::ios::binary) << with("far_clip", "50000");
    // The same record alone is read, so the garbage after it was the only cause.
    EXPECT_EQ(read_settings_file(folder.path(), "ombrel").far_clip, 50000u);
}

// A file past the size limit is not read: the defaults, and its bytes stay as they were. The same
// record padded to the limit, by trailing blanks or by a member no field knows, still reads.
TEST(SettingsFile, AFilePastTheSizeLimitGivesTheDefaultsAndIsLeftAsItIs) {
    // Each padding builds a text of exactly the given size from the same record, checked at the
    // limit and one byte past it.
    testing::TemporaryFolder folder;
    const auto path = folder.path() / "ombrel.dat";
    const std::string record = with("far_clip", "50000");
    const auto trailing_blanks = [&](std::size_t size) { return record + std::string(size - record.size(), ' '); };
    const auto extra_member = [&](std::size_t size) {
        const std::string opening = "{\"extra\":\"";
        const std::string closing = "\"," + record.substr(1);
        // The run of x is sized so the opening, padding and closing add up to the requested size.
        return opening + std::string(size - opening.size() - closing.size(), 'x') + closing;
    };
    const std::function<std::string(std::size_t)> paddings[] = {trailing_blanks, extra_member};
    for (const auto& padded : paddings) {
        for (const std::uintmax_t size : {SETTINGS_FILE_SIZE_LIMIT, SETTINGS_FILE_SIZE_LIMIT + 1}) {
            const std::string text = padded(size);
            ASSERT_EQ(text.size(), size);
            std::ofstream(path, std::ios::binary) << text;
            const bool read = size <= SETTINGS_FILE_SIZE_LIMIT;
            EXPECT_EQ(read_settings_file(folder.path(), "ombrel").far_clip, read ? 50000u : Settings{}.far_clip)
                << size;
            // In both the read and the refused case, the file's bytes still match what was
            // written.
            std::ifstream file(path, std::ios::binary);
            EXPECT_TRUE(std::equal(text.begin(), text.end(), std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()))
                << size;
        }
    }
}

// A write that fails under ScopedWriteFault returns false and leaves the earlier file readable and
// alone in the folder.
TEST(SettingsFile, AFailedWriteKeepsTheOldFile) {
    testing::TemporaryFolder folder;
    ASSERT_TRUE(write_settings_file(folder.path(), "ombrel", Settings{}));
    Settings changed;
    changed.volume = 5;
    {
        ScopedWriteFault fault(10);
        EXPECT_FALSE(write_settings_file(folder.path(), "ombrel", changed));
    }
    EXPECT_EQ(read_settings_file(folder.path(), "ombrel"), Settings{});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(SettingsFile, AFolderThatCannotBeCreatedFailsTheWrite) {
    testing::TemporaryFolder folder;
    // A plain file in the way stops the folders from being created, so the write returns false and
    // the read falls back to defaults.
    std::ofstream(folder.path() / "blocker") << "a file where the folder would go";
    EXPECT_FALSE(write_settings_file(folder.path() / "blocker" / "config", "ombrel", Settings{}));
    EXPECT_EQ(read_settings_file(folder.path() / "blocker" / "config", "ombrel"), Settings{});
}

}  // namespace
}  // namespace quarn
