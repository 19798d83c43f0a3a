#include "quarn-app/ui/run.hpp"

#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "quarn-app/job_threads.hpp"
#include "quarn-app/settings_file.hpp"
#include "quarn-app/ui/shell.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-threads/worker_pool.hpp"

namespace quarn::ui {

int run(AppDescription description, int argc, char** argv) {
    if (description.config_folder.empty()) {
        description.config_folder = config_dir();
    }
    description.current_settings = read_settings_file(description.config_folder, description.short_name);
    worker_arena();
    // Before anything touches the GPU.
    if (setenv("DISABLE_VULKAN_OBS_CAPTURE", "1", 1) != 0) {
        std::fputs("ombrel: cannot set DISABLE_VULKAN_OBS_CAPTURE\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    apply_theme(application);
    int code = 0;
    {
        Shell shell(std::move(description));
        shell.start();
        code = application.exec();
    }
    // A load or preview left running after the windows closed may still use the worker pool and
    // other globals that a normal exit would destroy under it.
    if (jobs_left_running() > 0) {
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    return code;
}

}  // namespace quarn::ui
