// The handlers of the three windows: the main window (keys, drops, pages, search, buttons,
// settings edits, dialogs), the splash window and the separate preview window.
#pragma once

#include <string_view>

#include "quarn-app/app.hpp"

namespace quarn {

Task main_window_update(App& app, MainWindowMessage message);
Task splash_update(App& app, SplashMessage message);
Task preview_host_update(App& app, MainWindowMessage message);

// The custom scale text cut to its first 8 characters (not bytes).
std::string cut_custom_scale_text(std::string_view text);

// A custom scale typed by the user: a finite number above 0, else none.
std::optional<float> parse_custom_scale(std::string_view text);

}  // namespace quarn
