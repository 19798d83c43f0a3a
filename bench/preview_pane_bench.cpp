// The preview pane's widgets, offscreen, real time:
// - one paint of the hex view of a 64 MB entry scrolled to 0, 50 and 100 percent (980 x 625);
// - one preview frame in the viewport widget at 1960 x 1250: the render on the GPU, the read-back
//   and the paint of the frame, as a redraw of a dirty viewport does it;
// - raw_preview_of_a_claiming_entry: the raw preview of an image entry that stores 287 KB and
//   claims 1 GiB (claiming_game.hpp), as the shell makes it: the preview job's read with the real
//   decoder, its answer applied by App::update to the pane, and one paint of the hex view. Its
//   peak_rss_mb is the process's resident high mark over it, from what it held before; the CPU
//   time is the process's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-app/ui/widgets/hex_view.hpp"
#include "quarn-app/ui/widgets/viewport_overlay.hpp"
#include "src/game/asset_preview.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/peak_memory.hpp"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "preview-pane-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

void BM_HexViewPaint(benchmark::State& state) {
    application();
    std::vector<std::uint8_t> bytes(64u << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    quarn::ui::HexView view;
    view.resize(980, 625);
    view.set_bytes(bytes);
    view.show();
    auto* bar = view.verticalScrollBar();
    bar->setValue(int(std::int64_t(bar->maximum()) * state.range(0) / 100));
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_HexViewPaint)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrame(benchmark::State& state) {
    application();
    auto viewport = quarn::Viewport::create();
    if (!viewport) {
        state.SkipWithError("no GPU instance");
        return;
    }
    std::vector<quarn::ViewportMessage> posted;
    quarn::ui::ViewportOverlay overlay([&](quarn::Message message) {
        auto& host = std::get<quarn::message::PreviewHost>(message);
        auto& content = std::get<quarn::main_window::Content>(host.message);
        auto& preview = std::get<quarn::component::Preview>(content.message);
        posted.push_back(std::get<quarn::preview_message::Viewport>(preview.message).message);
    });
    overlay.resize(1960, 1250);
    overlay.show();
    auto apply = [&] {
        for (const auto& message : std::exchange(posted, {})) {
            viewport->handle_input(message, 10000.0f, quarn::PreviewControls::Maya);
        }
        overlay.set_viewport(&*viewport);
    };
    overlay.set_viewport(&*viewport);
    apply();  // the size
    QImage target(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewport->dirty_since = std::chrono::steady_clock::now();
        overlay.render(&target);
        apply();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void raw_preview_of_a_claiming_entry(benchmark::State& state) {
    application();
    ombrel::fixtures::GameFolder folder;
    const auto catalogue = ombrel::Catalogue::create();
    if (ombrel::load_files(catalogue, quarn::LOAD_KINDS, {ombrel::fixtures::write_claiming_game(folder, 1)})) {
        state.SkipWithError("the game does not load");
        return;
    }
    std::uint64_t rows = 0;
    std::uint64_t row = 0;
    {
        const auto view = ombrel::read_catalogue(catalogue);
        rows = view.visible_list->size();
        while (row < rows && ombrel::find_row_asset(view, row)->kind() != ombrel::AssetKind::Image) ++row;
    }
    quarn::testing::Harness shell(rows);
    quarn::ui::HexView view;
    view.resize(980, 625);
    view.show();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    ombrel::fixtures::reset_peak_memory();
    const std::uint64_t before = ombrel::fixtures::peak_memory();
    std::uint64_t shown = 0;
    for (auto _ : state) {
        shell.apply(quarn::message::PreviewAsset{row, true});
        ombrel::preview_asset(catalogue, row, true, [&](quarn::PreviewContent content) {
            shell.apply(quarn::PreviewReady{std::move(content), shell.d.preview_request});
        });
        const auto& raw = shell.app.main_content.preview->raw();
        shown = raw ? raw->size() : 0;
        view.set_bytes(raw ? std::span<const std::uint8_t>(*raw) : std::span<const std::uint8_t>());
        view.viewport()->render(&target);
    }
    state.counters["shown_mib"] = double(shown) / double(1 << 20);
    state.counters["peak_rss_mb"] = double(ombrel::fixtures::peak_memory() - before) / 1e6;
}
BENCHMARK(raw_preview_of_a_claiming_entry)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
