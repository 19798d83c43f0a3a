/*
 * Builds output paths below output_root from sanitized asset names, and edits file names by their
 * stem and extension.
 */
#include "src/export/output_paths.hpp"

#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"

namespace ombrel {

namespace {

// Where the extension's dot sits, or npos when the name has none (a leading dot starts none).
std::size_t extension_dot(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    // rfind finds the last dot. A dot at index 0 starts a hidden-style name, not an extension.
    // Example: "a.b.c" has stem "a.b", while ".hidden" keeps its whole name.
    return dot == 0 ? std::string_view::npos : dot;
}

// `folder` / `sub_path`, without a trailing separator for an empty sub-path.
std::filesystem::path joined(std::filesystem::path folder, const std::filesystem::path& sub_path) {
    // Appending an empty path with /= would add a trailing separator, so an empty sub-path leaves
    // the folder as it is.
    if (!sub_path.empty()) folder /= sub_path;
    return folder;
}

}  // namespace

std::string_view file_stem(std::string_view file_name) { return file_name.substr(0, extension_dot(file_name)); }

std::string replace_extension(std::string_view file_name, std::string_view extension) {
    return append_extension(file_stem(file_name), extension);
}

std::string append_extension(std::string_view file_name, std::string_view extension) {
    std::string result(file_name);
    result += '.';
    result += extension;
    return result;
}

std::filesystem::path model_folder(const ExportContext& context, const ModelRecord& model) {
    const auto name_path = quarn::sanitize_path(model_display_name(model));
    auto sub_path = name_path.parent_path();
    // A name without folders gets a folder named after its own stem. Example: "barrel_01" gives
    // "barrel_01".
    if (sub_path.empty()) sub_path = std::string(file_stem(name_path.filename().string()));
    return joined(output_root(context.settings) / "models", sub_path);
}

std::filesystem::path raw_file_path(const ExportContext& context, const RawFileRecord& raw_file,
                                    std::string_view category) {
    return output_root(context.settings) / category / quarn::sanitize_path(raw_file_display_name(raw_file));
}

std::filesystem::path animation_folder(const ExportContext& context, const Asset& asset) {
    return joined(output_root(context.settings) / "animations",
                  quarn::sanitize_path(asset_name_before_dot(asset.location().name)));
}

}  // namespace ombrel
