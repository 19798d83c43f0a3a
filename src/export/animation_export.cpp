/*
 * Turns one Animation into files. export_animation names the file from the options or the asset's
 * name, picks the folder, scales translation keys when auto_scale is on, and passes the result to
 * write_animation_formats for each format set in anim_settings. write_animation_formats refuses
 * any non-finite frame rate or key, then writes one format from the moved-in animation, or several
 * in parallel from one shared animation, keeping the first error. animation_file_names and
 * check_animation_values let a caller settle names and refuse bad values before writing anything.
 */
#include "src/export/animation_export.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <vector>

#include "quarn-model/model_names.hpp"
#include "quarn-threads/isolated_loop.hpp"
#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/export/output_paths.hpp"
#include "src/readers/animation_asset.hpp"

namespace ombrel {

namespace {

using quarn::AnimationCurveKind;

// anim_settings bit of the kelp animation format.
constexpr std::uint32_t ANIM_KELP = 0x2;
// The extension the kelp writer gives its file (quarn::write_kelp_file).
constexpr std::string_view KELP_EXTENSION = "kelp";

// Multiplies x, y and z of every Translation key in place; other curves keep their values, e.g.
// (0.5, 1, -2) with factor 100 becomes (50, 100, -200).
void scale_translations(quarn::Animation& animation, float factor) {
    for (auto& curve : animation.curves) {
        if (curve.kind() != AnimationCurveKind::Translation) continue;
        for (auto& key : curve.keys<quarn::Vector3>()) {
            key.value.x *= factor;
            key.value.y *= factor;
            key.value.z *= factor;
        }
    }
}

// Each value as written once multiplied by `factor`, as scale_translations multiplies.
bool is_finite(float value, float factor) { return std::isfinite(value * factor); }
bool is_finite(const quarn::Vector3& v, float factor) {
    return is_finite(v.x, factor) && is_finite(v.y, factor) && is_finite(v.z, factor);
}
bool is_finite(const quarn::Quaternion& q, float factor) {
    return is_finite(q.x, factor) && is_finite(q.y, factor) && is_finite(q.z, factor) && is_finite(q.w, factor);
}

// Stops at the first key whose value, times factor, is not finite; a curve with no keys passes.
template <class Value>
bool keys_finite(const quarn::AnimationCurve& curve, float factor = 1.0f) {
    for (const auto& key : curve.keys<Value>()) {
        if (!is_finite(key.value, factor)) return false;
    }
    return true;
}

// A NaN in a file reads as success everywhere and breaks every importer, so it is refused.
// Translations are checked as written once multiplied by `translation_factor`.
bool is_finite(const quarn::Animation& animation, float translation_factor = 1.0f) {
    if (!std::isfinite(animation.frame_rate)) return false;
    for (const auto& curve : animation.curves) {
        switch (curve.kind()) {
            // A key that is finite on its own can overflow once scaled: x = 1e37 times 100 is
            // infinite, so translations are tested at the factor the export applies.
            case AnimationCurveKind::Translation:
                if (!keys_finite<quarn::Vector3>(curve, translation_factor)) return false;
                break;
            case AnimationCurveKind::Scale:
                if (!keys_finite<quarn::Vector3>(curve)) return false;
                break;
            case AnimationCurveKind::Rotation:
                if (!keys_finite<quarn::Quaternion>(curve)) return false;
                break;
            case AnimationCurveKind::Float:
                if (!keys_finite<float>(curve)) return false;
                break;
            // Visibility and Notification keys are not checked, so they never refuse an animation
            // here.
            case AnimationCurveKind::Visibility:
            case AnimationCurveKind::Notification: break;
        }
    }
    return true;
}

// What export_animation multiplies translations by.
float translation_factor(const quarn::Settings& settings, const AnimationExportOptions& options) {
    // With auto_scale off the factor is 1; when it is on, custom_scale wins over the options'
    // default, so no custom_scale and default 100 gives 100.
    return settings.auto_scale ? settings.custom_scale.value_or(options.default_scale) : 1.0f;
}

quarn::WriteError not_finite() { return quarn::WriteError::invalid_data("a value is not finite"); }

// Only the kelp bit maps to a format: 0x3 gives just Kelp, 0x1 gives an empty list.
std::vector<quarn::AnimationFileType> chosen_formats(std::uint32_t anim_settings) {
    std::vector<quarn::AnimationFileType> formats;
    if (anim_settings & ANIM_KELP) formats.push_back(quarn::AnimationFileType::Kelp);
    return formats;
}

// `animation` is an lvalue that the other formats share, or the caller's to use up.
template <class SharedOrOwned>
quarn::WriteResult<void> write_format(SharedOrOwned&& animation, const std::filesystem::path& path,
                                      quarn::AnimationFileType format) {
    switch (format) {
        // Forwarded as given, so an owned animation reaches save as an rvalue and a shared one as
        // an lvalue.
        case quarn::AnimationFileType::Kelp: return std::forward<SharedOrOwned>(animation).save(path);
    }
    return {};
}

}  // namespace

quarn::WriteResult<void> write_animation_formats(quarn::Animation animation, const std::filesystem::path& path,
                                                 std::span<const quarn::AnimationFileType> formats) {
    // Checked at factor 1, since export_animation scales the keys before calling here; a refused
    // animation writes no format.
    if (!is_finite(animation)) return std::unexpected(not_finite());
    // One format may free the keys as it takes them, so that they are not held twice.
    if (formats.size() == 1) return write_format(std::move(animation), path, formats[0]);
    // stop keeps formats not yet started from writing once one fails; running ones finish, and
    // only the first error stored under the lock is returned.
    std::atomic<bool> stop = false;
    std::mutex first_error_lock;
    std::optional<quarn::WriteError> first_error;
    quarn::isolated_parallel_for(formats.size(), [&](std::size_t i) {
        if (stop.load()) return;
        // Every iteration reads the same lvalue, so none may consume it.
        auto written = write_format(animation, path, formats[i]);
        if (written) return;
        stop.store(true);
        std::lock_guard hold(first_error_lock);
        if (!first_error) first_error = std::move(written.error());
    });
    if (first_error) return std::unexpected(std::move(*first_error));
    return {};
}

ExportResult export_animation(const ExportContext& context, const Asset& asset, quarn::Animation animation,
                              const AnimationExportOptions& options) {
    const auto name_path = quarn::sanitize_path(asset_name_before_dot(asset.location().name));
    const std::filesystem::path file_name =
        options.file_name ? std::filesystem::path(quarn::sanitize_file_name(*options.file_name)) : name_path.filename();
    // An options file name that sanitizes to nothing, or an asset name without a last component,
    // is refused before anything is written.
    if (file_name.empty()) return std::unexpected(ExportError::InvalidName{});

    const auto folder =
        options.folder ? *options.folder : output_root(context.settings) / "animations" / name_path.parent_path();

    const auto& settings = context.settings;
    if (settings.auto_scale) scale_translations(animation, translation_factor(settings, options));

    const auto formats = chosen_formats(settings.anim_settings);
    // No chosen format: success with nothing written.
    if (formats.empty()) return {};
    if (auto written = write_animation_formats(std::move(animation), folder / file_name, formats); !written) {
        return std::unexpected(ExportError::AnimationWrite{written.error()});
    }
    return {};
}

std::expected<std::vector<std::string>, ExportError> animation_file_names(std::span<const std::string> names) {
    // Told apart without the extension the writers replace, so that "a.x" and "a.y" differ too.
    quarn::NameList stems = quarn::ruled_names(
        names, [](std::string_view name) { return std::string(file_stem(quarn::sanitize_file_name(name))); });
    // Before they are told apart, as that would make a second empty name "_1".
    if (std::ranges::any_of(stems.names, &std::string::empty)) return std::unexpected(ExportError::InvalidName{});
    std::vector<std::string> file_names = quarn::unique_names(std::move(stems));
    for (std::string& name : file_names) {
        name = append_extension(name, KELP_EXTENSION);
        // The limit applies to the whole name with its extension; the first name over it ends the
        // call with no list.
        if (name.size() > quarn::MAX_FILE_NAME_BYTES) {
            return std::unexpected(
                ExportError::Io{quarn::IoError::from_errno(ENAMETOOLONG, quarn::shown_file_name(name))});
        }
    }
    return file_names;
}

ExportResult check_animation_values(const ExportContext& context, const quarn::Animation& animation,
                                    const AnimationExportOptions& options) {
    // Uses the factor export_animation would apply, so a value that overflows only after scaling
    // is refused too, while the animation itself stays untouched.
    if (!is_finite(animation, translation_factor(context.settings, options))) {
        return std::unexpected(ExportError::AnimationWrite{not_finite()});
    }
    return {};
}

ExportResult export_animation_asset(const ExportContext& context, const ReadContext& read, const Asset& asset) {
    auto animation = read_animation(read, asset);
    if (!animation) return std::unexpected(animation.error());
    // Folder and file name both come from the asset's name; the default scale of 100 applies only
    // with auto_scale on and no custom_scale.
    return export_animation(context, asset, std::move(*animation),
                            AnimationExportOptions{.folder = {}, .file_name = {}, .default_scale = 100.0f});
}

}  // namespace ombrel
