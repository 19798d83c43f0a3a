// Messages of the main window's handler and of the splash window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "quarn-app/component_message.hpp"
#include "quarn-app/core/settings.hpp"
#include "quarn-app/rgba_image.hpp"
#include "quarn-app/ui_event.hpp"

namespace quarn {

namespace header {
struct OpenDonation {};
struct ToggleAbout {};
struct ToggleSettings {};
// An absent image clears the header image; a present one has its corners rounded before it is
// stored.
struct SetImage {
    std::optional<RgbaImage> image;
};
}  // namespace header

using HeaderMessage = std::variant<header::OpenDonation, header::ToggleAbout, header::ToggleSettings, header::SetImage>;

namespace search {
// Stores the text, and searches at once only when the text is empty or at most 500000 assets are
// loaded.
struct Changed {
    std::string text;
};
struct Clear {};
// Searches with the stored text whatever the number of loaded assets.
struct Submit {};
struct Focus {};
}  // namespace search

using SearchMessage = std::variant<search::Changed, search::Clear, search::Submit, search::Focus>;

// Each button only reissues a broader message, except LoadFile, which opens the game-file dialog.
enum class ActionButton : std::uint8_t { LoadGame = 0, LoadFile = 1, ExportSelected = 2, ExportAll = 3, Cancel = 4 };

enum class SettingsPage : std::uint8_t {
    General = 0,
    Models = 1,
    Images = 2,
    Animations = 3,
    Preview = 4,
    Advanced = 5
};

namespace settings_message {
// Carries a whole Settings value, which the handler saves as the current settings.
struct Changed {
    Settings settings;
};
struct BrowseOutputDirectory {};
struct OpenOutputDirectory {};
struct OpenConfigDirectory {};
// Raw text as typed; the handler cuts it to 8 characters and keeps it pending until
// ApplyCustomScale.
struct CustomScaleInput {
    std::string text;
};
// Parses the pending text. A bad value resets the scale to 1.0 and shows an error, and the
// settings are saved in either case.
struct ApplyCustomScale {};
struct SelectPage {
    SettingsPage page = SettingsPage::General;
};
}  // namespace settings_message

using SettingsMessage =
    std::variant<settings_message::Changed, settings_message::BrowseOutputDirectory,
                 settings_message::OpenOutputDirectory, settings_message::OpenConfigDirectory,
                 settings_message::CustomScaleInput, settings_message::ApplyCustomScale, settings_message::SelectPage>;

namespace main_window {
struct Event {
    UiEvent event;
};
// Shows the main window and sets the header image from the asset manager's post-load value.
struct ShowMain {};
struct Header {
    HeaderMessage message;
};
struct Search {
    SearchMessage message;
};
struct Content {
    ComponentMessage message;
};
struct Action {
    ActionButton button = ActionButton::LoadFile;
};
struct Settings {
    SettingsMessage message;
};
// Ignored while a load or an export runs.
struct PickGameFiles {};
struct PickOutputFolder {};
// Text is the message; details stay empty when no cause is known.
struct ShowError {
    std::string text;
    std::string details = {};  // the cause, when known
};
}  // namespace main_window

using MainWindowMessage =
    std::variant<main_window::Event, main_window::ShowMain, main_window::Header, main_window::Search,
                 main_window::Content, main_window::Action, main_window::Settings, main_window::PickGameFiles,
                 main_window::PickOutputFolder, main_window::ShowError>;

namespace splash {
// Opened reports the splash window; Closed exits the program only while the splash is still
// pending.
struct Event {
    UiEvent event;
};
// Acts once: after the splash has been closed, further Finished messages do nothing.
struct Finished {};
struct OpenLink {};
}  // namespace splash

using SplashMessage = std::variant<splash::Event, splash::Finished, splash::OpenLink>;

}  // namespace quarn
