// The program's start-up: settings, worker pool, environment, toolkit, windows, event loop.
#pragma once

#include "quarn-app/app_description.hpp"

namespace quarn::ui {

// Runs the program until its main window closes; the exit code. A start-up failure is printed to
// standard error as well.
int run(AppDescription description, int argc, char** argv);

}  // namespace quarn::ui
