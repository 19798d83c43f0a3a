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
    static QApplication instance(argc, argv);
    return instance;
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

}  // namespace
