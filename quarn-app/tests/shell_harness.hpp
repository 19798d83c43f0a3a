// An App over a FakeAssetManager with a settings folder of its own, for tests of App::update.
#pragma once

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include "quarn-app/app.hpp"
#include "quarn-app/job.hpp"
#include "quarn-app/tests/fake_asset_manager.hpp"

namespace quarn::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("ombrel-shell-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Harness {
    explicit Harness(std::uint64_t rows = 0) : manager(std::make_shared<FakeAssetManager>(rows)), app(describe()) {
        auto [sender, receiver] = make_channel<Message>();
        app.description.controller = std::move(sender);
        controller.emplace(std::move(receiver));
    }

    AppDescription describe() {
        auto description = ombrel_description(manager);
        description.config_folder = folder.path() / "config";
        description.preview_viewports = [] { return std::unique_ptr<PreviewViewport>(); };  // no GPU
        return description;
    }

    // Applies the message with its follow-ups; the actions left, in order.
    Task apply(Message message) { return apply_message(app, std::move(message)); }

    // Runs the jobs the actions start, on this thread, then applies what they sent; the actions
    // left by those messages, in order.
    Task run_jobs(const Task& task) {
        for (const auto& start : all<action::StartJob>(task)) {
            run_job(start.job, *manager, start.sender);
        }
        return drain();
    }

    // Applies every message waiting on the controller channel.
    Task drain() {
        Task left;
        while (auto message = controller->try_recv()) {
            for (auto& action : apply(std::move(*message))) left.push_back(std::move(action));
        }
        return left;
    }

    template <class T>
    static std::vector<T> all(const Task& task) {
        std::vector<T> found;
        for (const auto& action : task) {
            if (auto* value = std::get_if<T>(&action)) found.push_back(*value);
        }
        return found;
    }

    TemporaryFolder folder;
    std::optional<Receiver<Message>> controller;
    std::shared_ptr<FakeAssetManager> manager;
    App app;
    AppDescription& d = app.description;
};

}  // namespace quarn::testing
