/*
 * Checks model export: which file formats the model_settings bits select, length scaling, refusal
 * of non-finite data and behaviour when writing fails. Each test builds a model from the quarn
 * fixtures, calls export_model with a context made by context_with and a target folder from a
 * fresh GameFolder, then lists or parses the files written there. Files are named after the last
 * part of the model's name, without its extension.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "src/export/model_export.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

ModelRecord model_named(std::string name) {
    ModelRecord record;
    record.location.name = std::move(name);
    return record;
}

// Only the format bits and the auto-scale flag are set; custom_scale stays at its default unless a
// test sets it.
ExportContext context_with(std::uint32_t model_settings, bool auto_scale = false) {
    ExportContext context;
    context.settings.model_settings = model_settings;
    context.settings.auto_scale = auto_scale;
    return context;
}

// Only the file names directly in the folder are collected; subfolders are not descended into.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The 0xFF row fixes the bit order: bit 0 is Obj, then ValveSmd, XnaLara and XModel, bit 4 selects
// nothing, then bit 5 Kelp, bit 6 Maya and bit 7 Fbx. So 0xA1 = 0x01 + 0x20 + 0x80 gives Obj,
// Kelp, Fbx. Bits above 7 are ignored, as the 0xFFFFFF00 row shows.
TEST(ModelFileTypes, OneFormatPerSetBitInBitOrder) {
    using enum quarn::ModelFileType;
    const struct {
        std::uint32_t bits;
        std::vector<quarn::ModelFileType> formats;
    } cases[] = {
        {0x00, {}},
        {0x10, {}},  // no format behind this bit
        {0x20, {Kelp}},
        {0xA1, {Obj, Kelp, Fbx}},
        {0xFF, {Obj, ValveSmd, XnaLara, XModel, Kelp, Maya, Fbx}},
        {0xFFFFFF00, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model_file_types(c.bits), c.formats) << std::hex << c.bits;
    }
}

// The first "v" line of an OBJ file.
quarn::Vector3 first_obj_vertex(const fs::path& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Only lines that start with "v " match, which skips "vt" and "vn" lines.
        if (line.rfind("v ", 0) != 0) continue;
        std::istringstream values(line.substr(2));
        quarn::Vector3 v;
        values >> v.x >> v.y >> v.z;
        return v;
    }
    // A non-fatal failure, after which the zero vector is returned so the caller's comparisons
    // still run.
    ADD_FAILURE() << "no vertex in " << path;
    return {};
}

// Only the meshes are removed; the fixture's hairs remain.
quarn::Model hair_only_model() {
    auto model = quarn::fixtures::fixture_model();
    model.meshes.clear();
    return model;
}

TEST(ExportModel, WritesTheFormatsModelSettingsChooses) {
    struct Case {
        std::uint32_t model_settings;
        quarn::Model model;
        std::set<std::string> files;
    };
    const std::set<std::string> every_file = {"m.obj",  "m.mtl", "m.smd",      "m.mesh.ascii", "m.xmodel_export",
                                              "m.kelp", "m.ma",  "m_BIND.mel", "m.fbx"};
    // Obj writes m.mtl beside m.obj, and Maya writes both m.ma and m_BIND.mel. For a model with
    // hairs only, Kelp is the one format that writes a file, and an export that writes nothing
    // still succeeds.
    const Case cases[] = {
        {0xFF, quarn::fixtures::fixture_model(), every_file},
        {0x01 | 0x80, quarn::fixtures::fixture_model(), {"m.obj", "m.mtl", "m.fbx"}},
        {0x02 | 0x20, quarn::fixtures::fixture_model(), {"m.smd", "m.kelp"}},
        {0x04 | 0x08 | 0x40,
         quarn::fixtures::fixture_model(),
         {"m.mesh.ascii", "m.xmodel_export", "m.ma", "m_BIND.mel"}},
        {0x10, quarn::fixtures::fixture_model(), {}},
        {0x01 | 0x20, hair_only_model(), {"m.kelp"}},
        {0xFF & ~0x20, hair_only_model(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model_settings);
        fixtures::GameFolder folder;
        const auto result = export_model(context_with(c.model_settings), model_named("models/props/m.lwo"), c.model,
                                         {.folder = folder.path()});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(files_in(folder.path()), c.files);
    }
}

TEST(ExportModel, ScalesLengthsWhenAutoScaleIsOn) {
    struct Case {
        bool auto_scale;
        std::optional<float> custom_scale;
        float factor;
    };
    // The custom scale applies only when auto_scale is on, and auto_scale without a custom scale
    // uses 100. For example, x = 1.5 is written as 150, or as 3.75 with a scale of 2.5.
    const Case cases[] = {{true, std::nullopt, 100.0f}, {true, 2.5f, 2.5f}, {false, 2.5f, 1.0f}, {false, {}, 1.0f}};
    auto model = quarn::fixtures::two_bone_model();
    const quarn::Vector3 first{1.5f, -2.0f, 0.25f};
    model.meshes[0].vertices.set_position(0, first);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        fixtures::GameFolder folder;
        auto context = context_with(0x01, c.auto_scale);
        context.settings.custom_scale = c.custom_scale;
        ASSERT_TRUE(export_model(context, model_named("m"), model, {.folder = folder.path()}));
        const auto written = first_obj_vertex(folder.path() / "m.obj");
        EXPECT_FLOAT_EQ(written.x, first.x * c.factor);
        EXPECT_FLOAT_EQ(written.y, first.y * c.factor);
        EXPECT_FLOAT_EQ(written.z, first.z * c.factor);
    }
}

TEST(ExportModel, RefusesModelsThatWouldWriteNaNOrInfinity) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float huge = std::numeric_limits<float>::max();
    struct Case {
        std::string what;
        std::optional<float> custom_scale;
        void (*damage)(quarn::Model&);
    };
    const Case cases[] = {
        {"vertex position", std::nullopt,
         [](quarn::Model& m) {
             m.meshes[0].vertices.set_position(1, {nan, 0, 0});
         }},
        {"uv", std::nullopt,
         [](quarn::Model& m) {
             m.meshes[0].vertices.set_uv(0, 1, {0, nan});
         }},
        {"bone", std::nullopt, [](quarn::Model& m) { m.skeleton.bones[2].world_rotation.w = nan; }},
        {"hair", std::nullopt, [](quarn::Model& m) { m.hairs[1].particles[0].z = -nan; }},
        {"overflowing scale", huge, [](quarn::Model&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::GameFolder folder;
        auto model = quarn::fixtures::fixture_model();
        c.damage(model);
        // Auto-scale is turned on only in the case that sets a custom scale. There, float max
        // times a nonzero length overflows to infinity even though the model itself is unchanged.
        auto context = context_with(0xFF, c.custom_scale.has_value());
        context.settings.custom_scale = c.custom_scale;
        const auto result = export_model(context, model_named("m"), std::move(model), {.folder = folder.path()});
        ASSERT_FALSE(result);
        const auto* failure = result.error().get_if<ExportError::ModelWrite>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->error.kind, quarn::WriteErrorKind::InvalidData);
        // The folder stays empty, so the bad data is found before any file is opened.
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

TEST(ExportModel, FailuresAreReportedAndFinishedFormatsStay) {
    fixtures::GameFolder folder;
    // "./.." leaves no name part, so nothing is written.
    const auto unnamed = export_model(context_with(0xFF), model_named("./.."), quarn::fixtures::fixture_model(),
                                      {.folder = folder.path()});
    ASSERT_FALSE(unnamed);
    EXPECT_TRUE(unnamed.error().is<ExportError::InvalidName>());
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // A folder where the SMD file goes: that format cannot be written, the others can.
    fs::create_directories(folder.path() / "m.smd");
    const auto result = export_model(context_with(0x01 | 0x02), model_named("m"), quarn::fixtures::fixture_model(),
                                     {.folder = folder.path()});
    ASSERT_FALSE(result);
    const auto* failure = result.error().get_if<ExportError::ModelWrite>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->error.kind, quarn::WriteErrorKind::Io);
    const auto files = files_in(folder.path());
    // No temporary ".partial" files may remain, and m.obj and m.mtl must be present together or
    // absent together.
    for (const auto& name : files) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    EXPECT_EQ(files.contains("m.obj"), files.contains("m.mtl"));
}

}  // namespace
}  // namespace ombrel
