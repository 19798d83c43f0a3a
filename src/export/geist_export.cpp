#include "src/export/geist_export.hpp"

#include <filesystem>
#include <optional>

#include "src/export/animation_export.hpp"
#include "src/export/output_paths.hpp"
#include "src/geist/geist_entry.hpp"

namespace ombrel {

namespace {

ExportResult export_geistanim(const ExportContext& context, const Asset& asset, const AssetTable& assets) {
    auto emulator = load_geistanim(asset.location(), assets);
    if (!emulator) return std::unexpected(emulator.error());
    quarn::Animation animation = emulator->run();
    *emulator = GeistEmulator();  // its keys need not stay beside the animation's while it is written
    return export_animation(context, asset, std::move(animation), {});
}

ExportResult export_geist_motions(const ExportContext& context, const Asset& asset, const AssetTable& assets) {
    auto data = asset.location().read_data();
    if (!data) return std::unexpected(data.error());
    GeistMotionReader motions(asset.location(), assets, std::move(*data));
    // Made once the first motion is read, which is once all are: an entry that fails to read
    // leaves no folder behind.
    std::optional<std::filesystem::path> folder;
    for (;;) {
        auto motion = motions.next();
        if (!motion) return std::unexpected(motion.error());
        if (!*motion) return {};
        if (!folder) {
            auto made = animation_folder(context, asset);
            if (!made) return std::unexpected(made.error());
            folder = std::move(*made);
        }
        auto exported = export_animation(context, asset, std::move((*motion)->animation),
                                         {.folder = *folder, .file_name = std::move((*motion)->name)});
        if (!exported) return exported;
    }
}

}  // namespace

ExportResult export_geist_asset(const ExportContext& context, const Asset& asset, const AnimationSetRecord& set,
                                const AssetTable& assets) {
    return set.is_motion ? export_geist_motions(context, asset, assets) : export_geistanim(context, asset, assets);
}

}  // namespace ombrel
