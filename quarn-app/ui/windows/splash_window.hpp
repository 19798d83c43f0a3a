// The splash window: the program's name, title, version, maker, link and notice beside the
// animated grid, frameless and outside the taskbar.
#pragma once

#include <functional>

#include <QWidget>

#include "quarn-app/app.hpp"

namespace quarn::ui {

class GridBackground;

class SplashWindow : public QWidget {
public:
    using Post = std::function<void(Message)>;

    SplashWindow(const App& app, Post post);

    GridBackground& grid() const { return *grid_; }

private:
    GridBackground* grid_ = nullptr;
};

}  // namespace quarn::ui
