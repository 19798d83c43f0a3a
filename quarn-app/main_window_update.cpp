/*
 * Turns main-window, splash and preview-window messages into Tasks, which are sequences of
 * follow-up Messages and actions, and changes the App's view state in place. main_window_update
 * passes each message kind to a handler for window events, the header, search, settings, action
 * buttons or dialogs. Many handlers do no work of their own and only reissue a broader message,
 * such as LoadGame or ExportSelected, for the shell. The loading and exporting flags shut out
 * drops and the game-file dialog. The custom-scale helpers cut typed text to eight UTF-8
 * characters, and take it only when the whole text is a decimal float that is_valid_custom_scale
 * accepts.
 */
#include "quarn-app/main_window_update.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "quarn-app/preview_component.hpp"
#include "quarn-app/search.hpp"
#include "quarn-app/settings_file.hpp"
#include "quarn-app/settings_save.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace quarn {

namespace {

// Above this many loaded assets, typing no longer searches on each change and waits for Submit,
// though emptying the text still searches at once.
constexpr std::uint64_t SEARCH_AS_YOU_TYPE_LIMIT = 500000;

Message list_message(AssetListMessage message) {
    return message::MainWindow{main_window::Content{component::AssetList{std::move(message)}}};
}

std::string display_name(const AppDescription& description) { return capitalize_first(description.short_name); }

// Joins the first cell of each selected row with newlines. A row with no cells adds an empty line,
// so rows named a and b give "a\nb".
Task copy_names(const AppDescription& description) {
    std::string text;
    bool first = true;
    for (auto row : description.selection) {
        auto cells = description.asset_manager->row_info(row);
        if (!first) {
            text += '\n';
        }
        first = false;
        if (!cells.empty()) {
            text += cells.front().text;
        }
    }
    return {action::WriteClipboard{std::move(text)}};
}

Task key_pressed(App& app, const UiEvent& event) {
    auto& d = app.description;
    // Ctrl comes from the last ModifiersChanged event stored in the description, not from this key
    // event.
    const bool ctrl = (d.modifiers & MODIFIER_CTRL) != 0;
    switch (event.key) {
        case Key::ArrowUp: return {list_message(list::SelectUp{})};
        case Key::ArrowDown: return {list_message(list::SelectDown{})};
        case Key::PageUp: return {list_message(list::PageUp{})};
        case Key::PageDown: return {list_message(list::PageDown{})};
        // Only arrow, page and character keys matter here; character keys fall through to the
        // shortcuts below.
        case Key::Character: break;
        default: return {};
    }
    // Ctrl+C needs a selection and no running load. The e shortcut needs only a selection and p
    // needs nothing, and neither checks Ctrl; f needs Ctrl.
    if (event.character == "c" && ctrl && !d.selection.empty() && !d.loading) {
        return copy_names(d);
    }
    if (event.character == "e" && !d.selection.empty()) {
        return {Message{message::ExportSelected{}}};
    }
    if (event.character == "f" && ctrl) {
        return {Message{message::MainWindow{main_window::Search{search::Focus{}}}}};
    }
    if (event.character == "p") {
        return {Message{message::TogglePreview{}}};
    }
    return {};
}

Task window_event(App& app, UiEvent event) {
    auto& d = app.description;
    switch (event.kind) {
        // The modifiers are kept so that later KeyPressed events can test Ctrl.
        case UiEvent::Kind::ModifiersChanged: d.modifiers = event.modifiers; return {};
        case UiEvent::Kind::KeyReleased: return {};
        case UiEvent::Kind::KeyPressed: return key_pressed(app, event);
        case UiEvent::Kind::Opened: return {Message{message::WindowOpened{app.main_window}}};
        // Closing ends the program: a running export is cancelled as its Cancel button would.
        case UiEvent::Kind::Closed:
            if (d.exporting) return {Message{message::CancelExport{}}, action::Exit{}};
            return {action::Exit{}};
        case UiEvent::Kind::FileDropped:
            // A drop made during a load or an export is thrown away, not queued.
            if (d.loading || d.exporting) {
                return {};
            }
            // The controller delivers FilesDropped after the drop events reported together, so
            // all files of one drop are handled at once.
            if (d.dropped_files.empty() && d.controller) {
                // Only the first file of a drop sends FilesDropped, because later files find the
                // list non-empty. Without a controller the path is still stored, but no
                // FilesDropped is sent.
                d.controller->send(message::FilesDropped{});
            }
            d.dropped_files.push_back(std::move(event.path));
            return {};
    }
    return {};
}

Task header_update(App& app, HeaderMessage message) {
    return std::visit(
        Overloaded{
            [&](header::OpenDonation) -> Task { return {action::OpenLink{app.description.donation_link}}; },
            [&](header::ToggleAbout) -> Task {
                // Opening About closes Settings. ToggleAbout asks for ReloadIfPending on both open
                // and close, while ToggleSettings asks only when Settings closes.
                app.about_open = !app.about_open;
                app.settings_open = false;
                return {Message{message::ReloadIfPending{}}};
            },
            [&](header::ToggleSettings) -> Task {
                const bool was_open = app.settings_open;
                app.about_open = false;
                app.settings_open = !was_open;
                if (was_open) {
                    return {Message{message::ReloadIfPending{}}};
                }
                return {};
            },
            [&](header::SetImage& image) -> Task {
                if (image.image) {
                    // The corners are rounded in place before the image is stored.
                    round_icon_corners(*image.image);
                }
                app.header_image = std::move(image.image);
                return {};
            },
        },
        message);
}

Task search_update(App& app, SearchMessage message) {
    auto& d = app.description;
    return std::visit(
        Overloaded{
            [&](search::Changed& changed) -> Task {
                app.search_text = std::move(changed.text);
                // With 600000 assets loaded, typing stores the text without searching, but erasing
                // it to empty still runs the search and restores the list.
                if (app.search_text.empty() || d.asset_manager->loaded_count() <= SEARCH_AS_YOU_TYPE_LIMIT) {
                    return search_assets(app.search_text, d);
                }
                return {};
            },
            [&](search::Submit) -> Task { return search_assets(app.search_text, d); },
            [&](search::Clear) -> Task { return clear_search(app.search_text, d); },
            [&](search::Focus) -> Task { return {action::FocusSearch{}}; },
        },
        message);
}

Task settings_update(App& app, SettingsMessage message) {
    auto& d = app.description;
    auto& view = app.settings_view;
    return std::visit(
        Overloaded{
            [&](settings_message::Changed& changed) -> Task {
                return save_settings(view, d, std::move(changed.settings));
            },
            [&](settings_message::BrowseOutputDirectory) -> Task {
                return {Message{message::MainWindow{main_window::PickOutputFolder{}}}};
            },
            [&](settings_message::OpenOutputDirectory) -> Task {
                // Falls back to default_output_directory when no output directory is set.
                return {action::OpenFolder{d.current_settings.output_directory.value_or(default_output_directory())}};
            },
            [&](settings_message::OpenConfigDirectory) -> Task { return {action::OpenFolder{d.config_folder}}; },
            [&](settings_message::CustomScaleInput& input) -> Task {
                // Only the cut text is kept pending; nothing is parsed or saved until
                // ApplyCustomScale.
                view.pending_custom_scale = cut_custom_scale_text(input.text);
                return {};
            },
            [&](settings_message::ApplyCustomScale) -> Task {
                // exchange empties the pending text, so a second Apply without new input does
                // nothing.
                auto text = std::exchange(view.pending_custom_scale, std::nullopt);
                if (!text) {
                    return {};
                }
                Settings settings = d.current_settings;
                auto scale = parse_custom_scale(*text);
                if (scale) {
                    settings.custom_scale = *scale;
                    return save_settings(view, d, std::move(settings));
                }
                // A value that does not parse resets the scale to 1.0 and still saves. The task
                // therefore holds the error message first, then the save's own actions.
                settings.custom_scale = 1.0f;
                Task task{Message{message::MainWindow{
                    main_window::ShowError{"Custom scale value must be a valid floating point number!"}}}};
                for (auto& action : save_settings(view, d, std::move(settings))) {
                    task.push_back(std::move(action));
                }
                return task;
            },
            [&](settings_message::SelectPage& select) -> Task {
                view.page = select.page;
                return {};
            },
        },
        message);
}

}  // namespace

std::string cut_custom_scale_text(std::string_view text) {
    std::size_t end = 0;
    // Counts UTF-8 characters: each step takes one lead byte, then skips continuation bytes of the
    // form 10xxxxxx. A three-byte euro sign stays whole, and a nine-character text keeps its first
    // eight.
    for (int characters = 0; characters < 8 && end < text.size(); ++characters) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return std::string(text.substr(0, end));
}

std::optional<float> parse_custom_scale(std::string_view text) {
    const std::string copy(text);
    // strtof also takes leading blanks and hexadecimal numbers, which are no decimal floats.
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front())) ||
        copy.find_first_of("xX") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(copy.c_str(), &end);
    // The whole text must be the number.
    if (end != copy.c_str() + copy.size() || !is_valid_custom_scale(value)) {
        return std::nullopt;
    }
    return value;
}

Task main_window_update(App& app, MainWindowMessage message) {
    auto& d = app.description;
    return std::visit(
        Overloaded{
            [&](main_window::Event& event) -> Task { return window_event(app, std::move(event.event)); },
            [&](main_window::ShowMain) -> Task {
                return {action::ShowWindow{app.main_window},
                        Message{message::MainWindow{
                            main_window::Header{header::SetImage{d.asset_manager->post_load_value()}}}}};
            },
            [&](main_window::Header& header) -> Task { return header_update(app, std::move(header.message)); },
            [&](main_window::Search& search) -> Task { return search_update(app, std::move(search.message)); },
            [&](main_window::Content& content) -> Task {
                // Content here updates main_content; the preview window's content goes through
                // preview_host_update instead.
                return component_update(app.main_content, d, std::move(content.message));
            },
            [&](main_window::Action& button) -> Task {
                switch (button.button) {
                    case ActionButton::LoadGame: return {Message{message::LoadGame{}}};
                    case ActionButton::LoadFile: return {Message{message::MainWindow{main_window::PickGameFiles{}}}};
                    case ActionButton::ExportSelected: return {Message{message::ExportSelected{}}};
                    case ActionButton::ExportAll: return {Message{message::ExportAll{}}};
                    case ActionButton::Cancel: return {Message{message::CancelExport{}}};
                }
                // Reached only for a value outside the enum, since every ActionButton returns
                // above.
                return {};
            },
            [&](main_window::Settings& settings) -> Task { return settings_update(app, std::move(settings.message)); },
            [&](main_window::PickGameFiles) -> Task {
                // The game-file dialog stays shut during a load or an export, as drops are ignored
                // then.
                if (d.loading || d.exporting) {
                    return {};
                }
                return {action::PickGameFiles{display_name(d) + " | Select game files to load", d.file_filters,
                                              d.controller}};
            },
            [&](main_window::PickOutputFolder) -> Task {
                return {action::PickOutputFolder{
                    display_name(d) + " | Select an export directory",
                    d.current_settings.output_directory.value_or(default_output_directory()), d.controller}};
            },
            [&](main_window::ShowError& error) -> Task {
                return {action::ShowError{display_name(d), std::move(error.text), std::move(error.details)}};
            },
        },
        message);
}

Task splash_update(App& app, SplashMessage message) {
    return std::visit(
        Overloaded{
            [&](splash::Event& event) -> Task {
                if (event.event.kind == UiEvent::Kind::Opened) {
                    return {Message{message::WindowOpened{app.splash_window}}};
                }
                // Once Finished has cleared splash_pending, closing the splash window no longer
                // exits the program.
                if (event.event.kind == UiEvent::Kind::Closed && app.splash_pending) {
                    return {action::Exit{}};
                }
                return {};
            },
            [&](splash::Finished) -> Task {
                // The first Finished closes the splash and shows the main window; any later one
                // returns an empty task.
                if (!app.splash_pending) {
                    return {};
                }
                app.splash_pending = false;
                return {action::CloseWindow{app.splash_window}, Message{message::MainWindow{main_window::ShowMain{}}}};
            },
            [&](splash::OpenLink) -> Task { return {action::OpenLink{app.description.website_link}}; },
        },
        message);
}

Task preview_host_update(App& app, MainWindowMessage message) {
    // Without a preview window, every message is ignored.
    if (!app.preview_window) {
        return {};
    }
    if (auto* event = std::get_if<main_window::Event>(&message)) {
        if (event->event.kind == UiEvent::Kind::Opened) {
            return {Message{message::WindowOpened{app.preview_window->id}}};
        }
        if (event->event.kind == UiEvent::Kind::Closed) {
            return {Message{message::PreviewWindowClosed{}}};
        }
        return {};
    }
    if (auto* content = std::get_if<main_window::Content>(&message)) {
        // Only Event and Content reach the preview window. Content updates the preview window's
        // own component, not main_content, and all other message kinds are ignored.
        return component_update(app.preview_window->content, app.description, std::move(content->message));
    }
    return {};
}

}  // namespace quarn
