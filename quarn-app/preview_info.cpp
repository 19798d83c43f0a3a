/*
 * Turns a Preview's state into the text its pane shows. preview_info reads the GPU viewport's
 * renderer for the panel's rows, preview_info_line reads the name, tab and raw bytes for the line
 * under the Text and Binary tabs, and preview_tab_enabled decides the tab buttons from whether raw
 * bytes are held. In both texts a failed state takes precedence over an unsupported one.
 */
#include "quarn-app/preview_info.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quarn-model/material.hpp"
#include "quarn-utils/overloaded.hpp"

namespace quarn {

namespace {

constexpr std::string_view FAILED_NAME = "<failed to load>";

std::vector<PreviewInfoRow> content_rows(const ViewportRenderer& renderer) {
    // Content without a name reads as N/A; the zoom becomes a percent string such as "150%", used
    // only by image rows.
    const std::string name = renderer.content_name().value_or("N/A");
    const std::string scale = fmt::format("{}%", renderer.image_zoom);
    return std::visit(
        Overloaded{
            [&](const viewport_content::Empty&) -> std::vector<PreviewInfoRow> {
                return {{"Name", "N/A"}};
            },
            [&](const viewport_content::Image& image) -> std::vector<PreviewInfoRow> {
                return {{"Name", name},
                        {"Width", std::to_string(image.image.width)},
                        {"Height", std::to_string(image.image.height)},
                        {"Scale", scale}};
            },
            [&](const viewport_content::ImageSet& set) -> std::vector<PreviewInfoRow> {
                if (set.entries.empty()) {
                    return {{"Name", name}, {"Image", "0 of 0"}, {"Usage", "Unknown"}, {"Width", "0"}, {"Height", "0"}};
                }
                // The index is clamped to the last entry for the lookup; the Image row counts from
                // 1, so index 0 of 3 entries gives "1 of 3".
                const ImageSetEntry& shown = set.entries[std::min(set.index, set.entries.size() - 1)];
                std::vector<PreviewInfoRow> rows{{"Name", name},
                                                 {"Image", fmt::format("{} of {}", set.index + 1, set.entries.size())}};
                // An image that was never uploaded gets a status row instead of usage and size
                // rows.
                if (!shown.image.uploaded()) {
                    rows.push_back({"Status", "Unable to preview this image"});
                    return rows;
                }
                rows.push_back({"Usage", std::string(usage_text(MaterialTextureRefUsage(shown.usage)))});
                rows.push_back({"Width", std::to_string(shown.image.width)});
                rows.push_back({"Height", std::to_string(shown.image.height)});
                rows.push_back({"Scale", scale});
                return rows;
            },
            [&](const viewport_content::Model& model) -> std::vector<PreviewInfoRow> {
                std::uint64_t vertices = 0;
                std::uint64_t faces = 0;
                // Vertex and face counts are summed over all meshes in 64 bits.
                for (const auto& mesh : model.model->meshes) {
                    vertices += mesh.vertex_count;
                    faces += mesh.face_count;
                }
                // Bones reads 0 unless the model has bone lines, whatever bone_count holds.
                const std::uint64_t bones = model.model->bone_lines ? model.model->bone_count : 0;
                return {{"Name", name},
                        {"Meshes", std::to_string(model.model->meshes.size())},
                        {"Verts", std::to_string(vertices)},
                        {"Tris", std::to_string(faces)},
                        {"Bones", std::to_string(bones)}};
            },
        },
        renderer.content());
}

}  // namespace

std::vector<PreviewInfoRow> preview_info(const Preview& preview) {
    if (preview.failed()) {
        std::vector<PreviewInfoRow> rows{{"Status", std::string(FAILED_NAME)}};
        if (!preview.failure_cause().empty()) rows.push_back({"Cause", preview.failure_cause()});
        return rows;
    }
    if (preview.unsupported()) {
        return {{"Status", "<not supported for preview>"}};
    }
    auto* viewport = preview.viewport();
    // A viewport that is not a GPU one, such as a test fake, or no viewport at all, gives only a
    // Name row of N/A.
    const auto* gpu = viewport ? viewport->gpu_viewport() : nullptr;
    if (!gpu) {
        return {{"Name", "N/A"}};
    }
    return content_rows(gpu->renderer);
}

PreviewInfoLine preview_info_line(const Preview& preview) {
    PreviewInfoLine line{"Name: " + (preview.failed() ? std::string(FAILED_NAME) : preview.name()), {}};
    if (preview.failed()) {
        line.detail = "(Error)";
    } else if (preview.unsupported()) {
        line.detail = "(Unsupported)";
    } else if (preview.tab() == PreviewTab::Binary) {
        // The byte count is hex with at least two digits: 255 bytes give "Size: 0xFF", 4096 give
        // "Size: 0x1000".
        line.detail = fmt::format("Size: 0x{:02X}", preview.raw() ? preview.raw()->size() : 0);
    } else if (preview.tab() == PreviewTab::Text) {
        // Lines are newlines plus one: text with one newline gives 2, and empty text or NOT_TEXT
        // gives 1.
        line.detail = fmt::format("Lines: {}", std::ranges::count(preview.text(), '\n') + 1);
    }
    return line;
}

bool preview_tab_enabled(const Preview& preview, PreviewTab tab) {
    const bool raw = preview.raw().has_value();
    switch (tab) {
        case PreviewTab::Viewport: return !raw;
        case PreviewTab::Text:
        // Text and Binary also stay enabled while one of them is the current tab, even without raw
        // bytes.
        case PreviewTab::Binary: return raw || preview.tab() == PreviewTab::Text || preview.tab() == PreviewTab::Binary;
        case PreviewTab::Media: return false;
    }
    return false;
}

}  // namespace quarn
