// App: the application state that the update step owns, and App::update, the one place where it
// changes. Views read it; background jobs never see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn-app/action.hpp"
#include "quarn-app/app_description.hpp"
#include "quarn-app/component_message.hpp"
#include "quarn-app/main_window_message.hpp"
#include "quarn-app/message.hpp"
#include "quarn-app/preview.hpp"
#include "quarn-app/rgba_image.hpp"

namespace quarn {

// The asset list's own state in the main window (the preview window has none).
struct AssetListState {
    std::optional<float> content_width_floor;  // while a column is being resized
    std::optional<ListViewport> last_viewport;
    bool resizing = false;
};

struct WindowContent {
    std::optional<Preview> preview;  // none: the preview is closed
    std::optional<AssetListState> asset_list;
};

struct PreviewWindow {
    WindowId id = 0;
    WindowContent content;
};

struct SettingsViewState {
    std::optional<std::string> pending_custom_scale;
    SettingsPage page = SettingsPage::General;
};

struct App {
    static constexpr WindowId MAIN_WINDOW = 1;
    static constexpr WindowId SPLASH_WINDOW = 2;

    explicit App(AppDescription description);

    // Applies one message; the result lists follow-up messages and actions in order.
    Task update(Message message);

    // The title of a window: the display name and version for the main and splash windows, the
    // display name and " | Asset Preview" for the preview window, else empty.
    std::string title(WindowId window) const;

    AppDescription description;
    WindowContent main_content;
    std::optional<RgbaImage> header_image;
    bool about_open = false;
    bool settings_open = false;
    std::string search_text;
    SettingsViewState settings_view;
    WindowId main_window = MAIN_WINDOW;
    WindowId splash_window = SPLASH_WINDOW;
    bool splash_pending = true;
    std::optional<PreviewWindow> preview_window;
    WindowId next_window_id = SPLASH_WINDOW + 1;
};

// Applies `message` and then every follow-up message it yields, depth first in the order listed;
// returns the actions left for the user-interface layer, in order.
Task apply_message(App& app, Message message);

}  // namespace quarn
