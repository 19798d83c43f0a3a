#include "quarn-app/ui/windows/splash_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/colours.hpp"
#include "quarn-app/ui/widgets/grid_background.hpp"

namespace quarn::ui {

SplashWindow::SplashWindow(const App& app, Post post) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    const auto& d = app.description;
    setWindowTitle(to_qt(app.title(app.splash_window)));
    setFixedSize(865, 570);
    setStyleSheet(QString("SplashWindow { border: 1px solid %1; }").arg(colours::BLUE.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette panel_palette = panel->palette();
    panel_palette.setColor(QPalette::Window, colours::ROW_ODD);
    panel->setPalette(panel_palette);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    auto* name = new QLabel(to_qt(d.short_name).toUpper(), panel);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(32);
    name->setFont(bold);
    column->addWidget(name);
    column->addWidget(new QLabel(to_qt(d.title_text), panel));
    column->addSpacing(42);
    column->addWidget(new QLabel("Version " + to_qt(d.version_text), panel));
    auto* maker = new QLabel(QString("Developed by: <span style=\"color:%1\">%2</span>")
                                 .arg(colours::PINK.name(), to_qt(d.maker_name).toHtmlEscaped()),
                             panel);
    column->addWidget(maker);
    auto* link = new QPushButton(to_qt(d.website_link), panel);
    link->setFlat(true);
    link->setStyleSheet(QString("color: %1; text-align: left; border: none;").arg(colours::BLUE.name()));
    connect(link, &QPushButton::clicked, this, [post] { post(message::Splash{splash::OpenLink{}}); });
    column->addWidget(link, 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addWidget(new QLabel(to_qt(d.notice_text), panel));
    column->addSpacing(20);
    row->addWidget(panel, 1);
    row->addWidget(new GridBackground([post] { post(message::Splash{splash::Finished{}}); }, this), 2);
}

}  // namespace quarn::ui
