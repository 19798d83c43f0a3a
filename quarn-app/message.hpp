// Message: one value per user action or background result. Widgets, the window-event listener and
// background jobs produce them; App::update applies them one at a time on the user-interface
// thread. Jobs send theirs over the controller channel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn-app/channel.hpp"
#include "quarn-app/core/export_progress.hpp"
#include "quarn-app/error_report.hpp"
#include "quarn-app/main_window_message.hpp"
#include "quarn-viewport/preview_content.hpp"

namespace quarn {

struct Message;
using MessageSender = Sender<Message>;

// The answer to one preview request; the shell drops it unless `request_number` is the request
// it is waiting for.
struct PreviewReady {
    PreviewContent content;
    std::uint64_t request_number = 0;
};

namespace message {
struct Nothing {};
struct WindowEvent {
    UiEvent event;
    WindowId window = 0;
};
struct WindowOpened {
    WindowId window = 0;
};
struct ControllerReady {
    MessageSender sender;
};
struct Splash {
    SplashMessage message;
};
struct MainWindow {
    MainWindowMessage message;
};
struct PreviewHost {
    MainWindowMessage message;
};
struct LoadFinished {
    std::optional<ErrorReport> error;
    std::optional<std::vector<std::filesystem::path>> files;
};
struct OpenPreviewWindow {};
struct PreviewWindowClosed {};
struct TogglePreview {};
struct PreviewSelection {};
struct PreviewAsset {
    std::uint64_t row = 0;
    bool raw = false;
};
struct ExportAsset {
    std::uint64_t row = 0;
};
struct ExportSelected {};
struct ExportAll {};
struct CancelExport {};
struct OutputFolderPicked {
    std::filesystem::path folder;
};
struct CopyCell {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
};
struct LoadFiles {
    std::vector<std::filesystem::path> paths;
};
struct FilesDropped {};
struct LoadLastFiles {};
struct LoadGame {};
struct SortColumns {
    std::optional<std::uint64_t> clicked;
};
struct ReloadIfPending {};
}  // namespace message

using MessageVariant =
    std::variant<message::Nothing, message::WindowEvent, message::WindowOpened, message::ControllerReady,
                 message::Splash, message::MainWindow, message::PreviewHost, message::LoadFinished, ExportProgress,
                 PreviewReady, message::OpenPreviewWindow, message::PreviewWindowClosed, message::TogglePreview,
                 message::PreviewSelection, message::PreviewAsset, message::ExportAsset, message::ExportSelected,
                 message::ExportAll, message::CancelExport, message::OutputFolderPicked, message::CopyCell,
                 message::LoadFiles, message::FilesDropped, message::LoadLastFiles, message::LoadGame,
                 message::SortColumns, message::ReloadIfPending>;

// A class rather than an alias so the controller sender inside it can name it.
struct Message : MessageVariant {
    using MessageVariant::MessageVariant;
};

}  // namespace quarn
