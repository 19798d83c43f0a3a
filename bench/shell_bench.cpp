// The shell's update loop under load: a burst of export progress messages posted to the
// dispatcher and drained, with the widgets refreshed once per drained burst.
#include <memory>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "quarn-app/app.hpp"
#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/dispatcher.hpp"
#include "quarn-app/ui/windows/main_window.hpp"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "shell_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* instance = new QApplication(argc, argv);
    return *instance;
}

void BM_DrainProgressMessages(benchmark::State& state) {
    application();
    const auto messages = static_cast<std::uint32_t>(state.range(0));
    auto manager = std::make_shared<quarn::testing::FakeAssetManager>(500000);
    quarn::App app(quarn::ombrel_description(manager));
    app.description.exporting = true;
    quarn::ui::MainWindow window(app, [](quarn::Message) {});
    std::uint32_t applied = 0;
    quarn::ui::Dispatcher dispatcher(
        [&](quarn::Message message) {
            ++applied;
            return quarn::apply_message(app, std::move(message));
        },
        [](quarn::Action) {}, [&] { window.refresh(); });
    for (auto _ : state) {
        applied = 0;
        const auto refreshes = dispatcher.refresh_count();
        for (std::uint32_t i = 0; i < messages; ++i) {
            dispatcher.post(quarn::ExportProgress{i % 100, false});
        }
        QCoreApplication::sendPostedEvents();
        if (applied != messages || dispatcher.refresh_count() != refreshes + 1) {
            state.SkipWithError("messages lost or refreshes not coalesced");
        }
    }
    state.SetItemsProcessed(state.iterations() * messages);
}
BENCHMARK(BM_DrainProgressMessages)->Arg(100000)->Unit(benchmark::kMillisecond);

// A Shift-click that selects every one of a million rows, then Ctrl+C over that selection.
void BM_ShiftClickAndCopyMillionRows(benchmark::State& state) {
    constexpr std::uint64_t ROWS = 1'000'000;
    auto manager = std::make_shared<quarn::testing::FakeAssetManager>(ROWS);
    quarn::App app(quarn::ombrel_description(manager));
    const quarn::Message click =
        quarn::message::MainWindow{quarn::main_window::Content{quarn::component::AssetList{quarn::list::RowClicked{0}}}};
    const quarn::Message copy = quarn::message::WindowEvent{quarn::UiEvent::pressed(quarn::Key::Character, "c"), app.main_window};
    for (auto _ : state) {
        app.description.selection = {ROWS - 1};
        app.description.modifiers = quarn::MODIFIER_SHIFT;
        quarn::apply_message(app, click);
        app.description.modifiers = quarn::MODIFIER_CTRL;
        auto task = quarn::apply_message(app, copy);
        benchmark::DoNotOptimize(task);
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ShiftClickAndCopyMillionRows)->Unit(benchmark::kMillisecond);

// 1,000 scroll steps of three rows over a million rows: the update alone.
void BM_ScrollStepsOverMillionRows(benchmark::State& state) {
    auto manager = std::make_shared<quarn::testing::FakeAssetManager>(1'000'000);
    quarn::App app(quarn::ombrel_description(manager));
    for (auto _ : state) {
        for (int step = 0; step < 1000; ++step) {
            quarn::ListViewport viewport{0.0, step * 84.0, 800.0, 500.0, 900.0, 28'000'000.0};
            auto task = quarn::apply_message(
                app, quarn::message::MainWindow{
                         quarn::main_window::Content{quarn::component::AssetList{quarn::list::Scrolled{viewport}}}});
            benchmark::DoNotOptimize(task);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ScrollStepsOverMillionRows)->Unit(benchmark::kMicrosecond);

}  // namespace
