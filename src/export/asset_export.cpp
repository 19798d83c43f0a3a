/*
 * Holds the export steps the readers call back into, with the animation writer kept in one
 * process-wide slot under a mutex. export_animation names and creates the folder, scales
 * translations when auto_scale is on and, only when the kelp bit is set, calls the writer copied
 * out of that slot. install_animation_writer swaps the slot's content; export_image_asset reports
 * WriterUnavailable for every image.
 */
#include "src/export/asset_export.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"

namespace ombrel {

namespace {

// anim_settings bit of the kelp animation format.
constexpr std::uint32_t ANIM_KELP = 0x2;

std::mutex writer_mutex;
AnimationWriter installed_writer;

// Returns a copy, so the writer runs outside the lock and an install made meanwhile does not
// affect a running export.
AnimationWriter current_writer() {
    std::lock_guard lock(writer_mutex);
    return installed_writer;
}

void scale_translations(quarn::Animation& animation, float factor) {
    for (auto& curve : animation.curves) {
        if (curve.kind() != quarn::AnimationCurveKind::Translation) continue;
        for (auto& key : curve.keys<quarn::Vector3>()) {
            key.value.x *= factor;
            key.value.y *= factor;
            key.value.z *= factor;
        }
    }
}

}  // namespace

std::string_view image_file_extension(quarn::ImageFileType type) {
    switch (type) {
        case quarn::ImageFileType::Dds: return "dds";
        case quarn::ImageFileType::Png: return "png";
        case quarn::ImageFileType::Tiff: return "tiff";
        case quarn::ImageFileType::Tga: return "tga";
        case quarn::ImageFileType::Pvr: return "pvr";
    }
    // Reached only by a value outside the enumerators, which falls back to "pvr".
    return "pvr";
}

ReadResult<void> export_image_asset(const ExportContext&, const ImageRecord&,
                                    const std::optional<std::filesystem::path>&) {
    // Built once: g++ 12 warns falsely of an uninitialized variant when the error is built in place.
    static const ReadError unavailable = ReadError::Export{ExportError::WriterUnavailable{}};
    return std::unexpected(unavailable);
}

ExportResult export_animation(const ExportContext& context, const Asset& asset, quarn::Animation animation,
                              const AnimationExportOptions& options) {
    const auto name_path = quarn::sanitize_path(asset_name_before_dot(asset.location().name));
    const std::filesystem::path file_name =
        options.file_name ? std::filesystem::path(quarn::sanitize_file_name(*options.file_name))
                          : name_path.filename();
    if (file_name.empty()) return std::unexpected(ExportError::InvalidName{});

    const auto folder =
        options.folder ? *options.folder : output_root(context.settings) / "animations" / name_path.parent_path();
    std::error_code error;
    // Created before the format check, so the folder exists even when no format is chosen; an
    // existing folder is no error.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(quarn::IoError::from_errno(error.value()));

    const auto& settings = context.settings;
    // Scaled in place before any writer sees it: custom_scale unset and default 100 turn a
    // translation x of 0.02 into 2.
    if (settings.auto_scale) scale_translations(animation, settings.custom_scale.value_or(options.default_scale));

    if ((settings.anim_settings & ANIM_KELP) == 0) return {};
    const auto writer = current_writer();
    // An empty slot, before any install or after installing an empty function, fails only when
    // kelp is chosen.
    if (!writer) return std::unexpected(ExportError::WriterUnavailable{});
    if (auto written = writer(animation, folder / file_name); !written) {
        return std::unexpected(ExportError::AnimationWrite{written.error()});
    }
    return {};
}

AnimationWriter install_animation_writer(AnimationWriter writer) {
    std::lock_guard lock(writer_mutex);
    return std::exchange(installed_writer, std::move(writer));
}

}  // namespace ombrel
