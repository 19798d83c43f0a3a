// Messages of a window's components: the asset list and the preview.
#pragma once

#include <cstdint>
#include <variant>

#include "quarn-viewport/preview_content.hpp"
#include "quarn-viewport/viewport_message.hpp"

namespace quarn {

// The rows' scroll position and sizes as the list view last reported them (absolute offsets).
// Doubles: a float cannot tell rows apart past 16,777,216 pixels.
struct ListViewport {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double content_width = 0.0;
    double content_height = 0.0;

    friend bool operator==(const ListViewport&, const ListViewport&) = default;
};

namespace list {
struct Scrolled {
    ListViewport viewport;
};
struct ResetScroll {};
struct RowClicked {
    std::uint64_t row = 0;
};
struct ExportRow {
    std::uint64_t row = 0;
};
struct ColumnResized {
    std::uint64_t column = 0;
    float delta = 0.0f;
};
struct ColumnResizeStarted {
    std::uint64_t column = 0;
};
struct ColumnResizeEnded {
    std::uint64_t column = 0;
};
struct HeaderClicked {
    std::uint64_t column = 0;
};
struct SelectUp {};
struct SelectDown {};
struct PageUp {};
struct PageDown {};
}  // namespace list

using AssetListMessage =
    std::variant<list::Scrolled, list::ResetScroll, list::RowClicked, list::ExportRow, list::ColumnResized,
                 list::ColumnResizeStarted, list::ColumnResizeEnded, list::HeaderClicked, list::SelectUp,
                 list::SelectDown, list::PageUp, list::PageDown>;

enum class PreviewTab : std::uint8_t { Viewport = 0, Text = 1, Binary = 2, Media = 3 };

namespace preview_message {
struct ShowTab {
    PreviewTab tab = PreviewTab::Viewport;
};
struct Viewport {
    ViewportMessage message;
};  // the viewport widget's input and frames
struct Content {
    PreviewContent content;
};
struct RequestPreview {};
struct SettingsChanged {};
}  // namespace preview_message

using PreviewMessage = std::variant<preview_message::ShowTab, preview_message::Viewport, preview_message::Content,
                                    preview_message::RequestPreview, preview_message::SettingsChanged>;

namespace component {
struct Preview {
    PreviewMessage message;
};
struct TogglePreview {};
struct OpenPreview {};
struct PopOutPreview {};
struct AssetList {
    AssetListMessage message;
};
}  // namespace component

using ComponentMessage = std::variant<component::Preview, component::TogglePreview, component::OpenPreview,
                                      component::PopOutPreview, component::AssetList>;

}  // namespace quarn
