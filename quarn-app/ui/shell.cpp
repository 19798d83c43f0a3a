/*
 * Builds the windows and wires them to one dispatcher. Widgets, window event filters and the
 * controller stream all post messages to it, apply_message updates app_, and run carries out each
 * action left: starting jobs, opening and showing windows, and opening non-blocking dialogs whose
 * answers come back as messages. refresh then redraws the windows from app_ and drops the preview
 * window once app_ no longer has one.
 */
#include "quarn-app/ui/shell.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/program_icon.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/widgets/preview_pane_view.hpp"
#include "quarn-app/ui/window_events.hpp"
#include "quarn-app/ui/windows/main_window.hpp"
#include "quarn-app/ui/windows/splash_window.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn::ui {

namespace {

// Moves the window so its current size sits at the centre of its screen's available area; a window
// with no screen stays put. For example, a 980-wide window on an area centred at x 960 gets its
// left edge at 470.
void centre(QWidget& window) {
    if (auto* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

// A native dialog of its own that answers over `sender`; the event loop keeps running meanwhile.
QFileDialog* open_file_dialog(QWidget* parent, const std::string& title) {
    // WA_DeleteOnClose frees the dialog when it closes. Window modality blocks input only to the
    // parent's window, and the callers' open() returns at once.
    auto* dialog = new QFileDialog(parent, to_qt(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

// Errors also go to standard error, where a user can copy them into a report.
void report_error(const action::ShowError& error) {
    std::string line = error.title + ": " + error.text;
    if (!error.details.empty()) line += " (" + error.details + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
}

void open_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // The folder is created first so that canonical can resolve it. canonical resets `error` on
    // success, so only its own failure is checked below.
    std::filesystem::create_directories(folder, error);
    auto canonical = std::filesystem::canonical(folder, error);
    if (error) {
        canonical.clear();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path_to_qt(canonical)));
}

}  // namespace

// Members are built in declaration order: app_ first, so jobs_ can take its asset manager. The
// dispatcher's three callbacks capture this, applying messages to app_, running actions and
// refreshing.
Shell::Shell(AppDescription description)
    : app_(std::move(description)),
      jobs_(app_.description.asset_manager),
      dispatcher_([this](Message message) { return apply_message(app_, std::move(message)); },
                  [this](Action action) { run(std::move(action)); }, [this] { refresh(); }) {
    auto post = [this](Message message) { dispatcher_.post(std::move(message)); };
    main_ = std::make_unique<MainWindow>(app_, post);
    splash_ = std::make_unique<SplashWindow>(app_, post);
    main_->installEventFilter(new WindowEventListener(app_.main_window, post, main_.get()));
    splash_->installEventFilter(new WindowEventListener(app_.splash_window, post, splash_.get()));
    // A filter installed on qApp sees events for every object in the application, not only those
    // of the main window.
    qApp->installEventFilter(new ModifierWatcher(app_.main_window, post, main_.get()));
    // Created last because its thread starts at once and posts ControllerReady to a dispatcher
    // that must already exist.
    stream_ = std::make_unique<ControllerStream>(dispatcher_);
}

Shell::~Shell() {
    // Nothing is forwarded once the windows are gone.
    stream_.reset();
}

// Refreshes once so the widgets show app_'s state before any message has been applied.
void Shell::start() {
    centre(*splash_);
    splash_->show();
    refresh();
}

// Maps a WindowId from app_ to its widget. An id that matches no open window gives null, and the
// actions below then do nothing.
QWidget* Shell::window(WindowId id) {
    if (id == app_.main_window) return main_.get();
    if (id == app_.splash_window) return splash_.get();
    if (preview_ && id == preview_id_) return preview_.get();
    return nullptr;
}

// The preview window is 980 by 625 at least and holds a single PreviewPaneView. Its id is recorded
// so window() can find it. WA_DeleteOnClose is off because preview_ owns the widget; closing only
// hides it, and refresh deletes it once app_ has no preview window.
void Shell::open_preview_window(WindowId id) {
    auto post = [this](Message message) { dispatcher_.post(std::move(message)); };
    preview_ = std::make_unique<QWidget>();
    preview_->setAttribute(Qt::WA_DeleteOnClose, false);
    preview_->setMinimumSize(980, 625);
    preview_->resize(980, 625);
    auto* layout = new QVBoxLayout(preview_.get());
    layout->setContentsMargins(8, 8, 8, 8);
    preview_pane_ = new PreviewPaneView(post, false, preview_.get());
    layout->addWidget(preview_pane_);
    preview_id_ = id;
    preview_->installEventFilter(new WindowEventListener(id, post, preview_.get()));
    preview_->setWindowTitle(to_qt(app_.title(id)));
    preview_->show();
}

// Carries out one action on the user-interface thread. A Message alternative does nothing here.
void Shell::run(Action action) {
    std::visit(Overloaded{
                   [&](Message&) {},
                   [&](action::StartJob& start) { jobs_.start(std::move(start.job), std::move(start.sender)); },
                   [&](action::OpenPreviewWindow& open) { open_preview_window(open.window); },
                   [&](action::CloseWindow& close) {
                       if (auto* target = window(close.window)) target->close();
                   },
                   [&](action::ShowWindow& show) {
                       if (auto* target = window(show.window)) {
                           // The window is re-centred each time it is shown, then activated so
                           // that it takes focus.
                           centre(*target);
                           target->show();
                           target->activateWindow();
                       }
                   },
                   [&](action::SetWindowIcon& icon) {
                       if (auto* target = window(icon.window)) target->setWindowIcon(program_icon());
                   },
                   [&](action::Exit&) { QCoreApplication::quit(); },
                   [&](action::WriteClipboard& copy) { QGuiApplication::clipboard()->setText(to_qt(copy.text)); },
                   [&](action::FocusSearch&) {
                       main_->search_input().setFocus(Qt::ShortcutFocusReason);
                       main_->search_input().selectAll();
                   },
                   [&](action::ScrollTo& scroll) {
                       switch (scroll.target) {
                           case ScrollTarget::ListHeader: main_->asset_list().scroll_header_to(scroll.x); break;
                           case ScrollTarget::ListRows: main_->asset_list().scroll_to(scroll.x, scroll.y); break;
                           case ScrollTarget::PreviewText: {
                               // Scrolls the pane of the separate preview window when one is open,
                               // otherwise the pane inside the main window.
                               auto* pane = preview_pane_ ? preview_pane_ : &main_->preview_pane();
                               pane->scroll_to_top();
                               break;
                           }
                       }
                   },
                   [&](action::ScrollBy& scroll) { main_->asset_list().scroll_by(scroll.dx, scroll.dy); },
                   [&](action::PickGameFiles& pick) {
                       // The answer comes back asynchronously: the chosen paths reach the app as
                       // one LoadFiles message, sent only if the action carried a sender.
                       // Cancelling emits no filesSelected, so nothing is sent.
                       auto* dialog = open_file_dialog(main_.get(), pick.title);
                       dialog->setFileMode(QFileDialog::ExistingFiles);
                       QStringList filters;
                       for (const auto& filter : pick.filters) filters << to_qt(filter.dialog_filter());
                       dialog->setNameFilters(filters);
                       // The dialog is the connection's context, so the connection ends when the
                       // dialog is deleted on close.
                       QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                                        [sender = std::move(pick.sender)](const QStringList& files) {
                                            std::vector<std::filesystem::path> paths;
                                            for (const auto& file : files) paths.push_back(path_from_qt(file));
                                            if (sender) sender->send(message::LoadFiles{std::move(paths)});
                                        });
                       dialog->open();
                   },
                   [&](action::PickOutputFolder& pick) {
                       auto* dialog = open_file_dialog(main_.get(), pick.title);
                       dialog->setFileMode(QFileDialog::Directory);
                       dialog->setOption(QFileDialog::ShowDirsOnly);
                       dialog->setDirectory(path_to_qt(pick.start));
                       QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                                        [sender = std::move(pick.sender)](const QString& folder) {
                                            // Only fileSelected is connected, so a cancelled
                                            // folder pick sends no message.
                                            if (sender) sender->send(message::OutputFolderPicked{path_from_qt(folder)});
                                        });
                       dialog->open();
                   },
                   [&](action::ShowError& error) {
                       // Details may quote a game's names: none may drive the terminal or the box.
                       error.title = escape_controls(error.title);
                       error.text = escape_controls(error.text);
                       error.details = escape_controls(error.details);
                       // The same escaped texts are printed before the box opens.
                       report_error(error);
                       // The box is parented to the main window and opened with open(), so it does
                       // not block the event loop. WA_DeleteOnClose frees it once it is dismissed.
                       auto* box = new QMessageBox(QMessageBox::Warning, to_qt(error.title), to_qt(error.text),
                                                   QMessageBox::Ok, main_.get());
                       // Texts may quote the game's names: never read them as markup.
                       box->setTextFormat(Qt::PlainText);
                       if (!error.details.empty()) box->setDetailedText(to_qt(error.details));
                       box->setAttribute(Qt::WA_DeleteOnClose);
                       box->open();
                   },
                   [&](action::OpenLink& link) { QDesktopServices::openUrl(QUrl(to_qt(link.url))); },
                   [&](action::OpenFolder& open) { open_folder(open.folder); },
               },
               action);
}

// The main window is always refreshed. A preview window that app_ no longer holds is handed to
// deleteLater, which destroys it from the event loop instead of during this call; its pane pointer
// is cleared with it.
void Shell::refresh() {
    main_->refresh();
    if (!app_.preview_window && preview_) {
        preview_.release()->deleteLater();
        preview_pane_ = nullptr;
    }
    // The pane is redrawn only when the preview window state holds content. The busy flag is true
    // whenever preview_state is not PREVIEW_IDLE, and the overlay setting comes from the current
    // settings.
    if (app_.preview_window && preview_pane_) {
        const auto& content = app_.preview_window->content.preview;
        if (content) {
            preview_pane_->refresh(*content, app_.description.current_settings.preview_overlay,
                                   app_.description.preview_state != PREVIEW_IDLE);
        }
    }
}

}  // namespace quarn::ui
