// What App::update asks for besides changing the state: follow-up messages (applied at once, in
// order) and actions the user-interface layer carries out. Returned as values so every update can
// be checked without a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn-app/app_description.hpp"
#include "quarn-app/job.hpp"
#include "quarn-app/message.hpp"
#include "quarn-app/ui_event.hpp"

namespace quarn {

enum class ScrollTarget : std::uint8_t { ListHeader, ListRows, PreviewText };

namespace action {
struct StartJob {
    Job job;
    std::optional<MessageSender> sender;
};
struct OpenPreviewWindow {
    WindowId window = 0;
};
struct CloseWindow {
    WindowId window = 0;
};
struct ShowWindow {
    WindowId window = 0;
};  // the main window is created hidden
struct SetWindowIcon {
    WindowId window = 0;
};
struct Exit {};
struct WriteClipboard {
    std::string text;
};
struct FocusSearch {};  // keyboard focus to the search field with all its text selected
struct ScrollTo {
    ScrollTarget target = ScrollTarget::ListRows;
    double x = 0.0;
    double y = 0.0;
};
struct ScrollBy {
    ScrollTarget target = ScrollTarget::ListRows;
    double dx = 0.0;
    double dy = 0.0;
};
// The dialogs answer over `sender` (LoadFiles, OutputFolderPicked); a cancel sends nothing.
struct PickGameFiles {
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<MessageSender> sender;
};
struct PickOutputFolder {
    std::string title;
    std::filesystem::path start;
    std::optional<MessageSender> sender;
};
// A warning box over the main window; the details go into its details area and, with the text,
// to standard error.
struct ShowError {
    std::string title;
    std::string text;
    std::string details;
};
struct OpenLink {
    std::string url;
};
// Creates the folder when missing, then opens it with the system shell.
struct OpenFolder {
    std::filesystem::path folder;
};
}  // namespace action

using Action = std::variant<Message, action::StartJob, action::OpenPreviewWindow, action::CloseWindow,
                            action::ShowWindow, action::SetWindowIcon, action::Exit, action::WriteClipboard,
                            action::FocusSearch, action::ScrollTo, action::ScrollBy, action::PickGameFiles,
                            action::PickOutputFolder, action::ShowError, action::OpenLink, action::OpenFolder>;

using Task = std::vector<Action>;

}  // namespace quarn
