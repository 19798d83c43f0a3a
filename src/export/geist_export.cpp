#include "src/export/geist_export.hpp"

#include <string>
#include <vector>

#include "src/export/animation_export.hpp"
#include "src/export/output_paths.hpp"
#include "src/geist/geist_bounds.hpp"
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
    // Counted as a "geistanim" is, before the entry is decoded.
    if (auto fits = fit_load_memory(0, entry_bytes(asset.location())); !fits) return std::unexpected(fits.error());
    auto data = asset.location().read_data();
    if (!data) return std::unexpected(data.error());
    GeistMotionReader reader(asset.location(), assets, std::move(*data));
    std::vector<GeistMotion> motions;
    for (;;) {
        auto motion = reader.next();
        if (!motion) return std::unexpected(motion.error());
        if (!*motion) break;
        motions.push_back(std::move(**motion));
    }
    // All are read and checked, and their file names chosen, before the first is written: an
    // entry that fails to read, holds a value that cannot be written or a name that gives no file
    // name or one too long, leaves nothing behind.
    std::vector<std::string> names;
    for (GeistMotion& motion : motions) {
        if (auto writable = check_animation_values(context, motion.animation, {}); !writable) return writable;
        names.push_back(std::move(motion.name));
    }
    auto file_names = animation_file_names(names);
    if (!file_names) return std::unexpected(file_names.error());
    const auto folder = animation_folder(context, asset);
    for (std::size_t m = 0; m < motions.size(); ++m) {
        auto exported = export_animation(context, asset, std::move(motions[m].animation),
                                         {.folder = folder, .file_name = std::move((*file_names)[m])});
        if (!exported) return exported;
    }
    return {};
}

}  // namespace

ExportResult export_geist_asset(const ExportContext& context, const Asset& asset, const AnimationSetRecord& set,
                                const AssetTable& assets) {
    return set.is_motion ? export_geist_motions(context, asset, assets) : export_geistanim(context, asset, assets);
}

}  // namespace ombrel
