// The shell under load: a burst of export progress messages posted to the dispatcher and drained
// with one refresh; selection, copy and scroll updates over a million rows; painting the asset
// list; and the CPU the program spends idle once the splash is gone.
#include <ctime>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "quarn-app/app.hpp"
#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/dispatcher.hpp"
#include "quarn-app/ui/shell.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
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
        // The refresh was posted during the drain, so a second pass delivers it.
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
    const quarn::Message click = quarn::message::MainWindow{
        quarn::main_window::Content{quarn::component::AssetList{quarn::list::RowClicked{0}}}};
    const quarn::Message copy =
        quarn::message::WindowEvent{quarn::UiEvent::pressed(quarn::Key::Character, "c"), app.main_window};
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
            auto task = quarn::apply_message(app, quarn::message::MainWindow{quarn::main_window::Content{
                                                      quarn::component::AssetList{quarn::list::Scrolled{viewport}}}});
            benchmark::DoNotOptimize(task);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ScrollStepsOverMillionRows)->Unit(benchmark::kMicrosecond);

// One screen of the asset list painted over a million rows, and a scroll step of three rows with
// its paint. A frame has 16 ms.
void BM_PaintListScreen(benchmark::State& state) {
    application();
    auto manager = std::make_shared<quarn::testing::FakeAssetManager>(1'000'000);
    quarn::App app(quarn::ombrel_description(manager));
    quarn::ui::AssetListView view(app, [](quarn::Message) {});
    view.resize(900, 600);
    view.show();
    view.refresh();
    view.scroll_to(0, 14'000'000.0);
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const bool scroll = state.range(0) != 0;
    double y = view.vertical_offset();
    for (auto _ : state) {
        if (scroll) {
            y += 84.0;
            view.scroll_to(0, y);
        }
        view.viewport()->render(&target);
    }
    state.SetLabel(scroll ? "scroll step and paint" : "paint");
}
BENCHMARK(BM_PaintListScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The whole shell left alone for a second after the splash has ended: the CPU it uses, as a share
// of one core. Nothing should be ticking.
void BM_IdleCpuAfterSplash(benchmark::State& state) {
    application();
    auto manager = std::make_shared<quarn::testing::FakeAssetManager>(1000);
    auto description = quarn::ombrel_description(manager);
    description.config_folder = "/nonexistent/ombrel-bench";
    quarn::ui::Shell shell(std::move(description));
    shell.start();
    QElapsedTimer waited;
    waited.start();
    while (!shell.main_window().isVisible() && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    double share = 0.0;
    for (auto _ : state) {
        const double cpu = process_cpu_seconds();
        QElapsedTimer idle;
        idle.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        share = (process_cpu_seconds() - cpu) / (double(idle.nsecsElapsed()) * 1e-9);
    }
    state.counters["cpu_share"] = share;
}
BENCHMARK(BM_IdleCpuAfterSplash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
