#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/styles/colours.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

TEST(AssetListView, ScrolledToTheLastOfAMillionRowsPaintsIt) {
    testing::qt_application();
    constexpr std::uint64_t ROWS = 1'000'000;
    App app(ombrel_description(std::make_shared<testing::FakeAssetManager>(ROWS)));
    app.description.selection = {ROWS - 2};
    std::vector<Message> posted;
    AssetListView view(app, [&](Message message) { posted.push_back(std::move(message)); });
    view.resize(800, 600);
    view.show();
    view.refresh();
    view.scroll_to(0, 1e12);  // past the end: held at the last row
    testing::process_events_until([] { return false; }, 20ms);

    const QRect area = view.viewport()->rect();
    EXPECT_EQ(view.row_at(QPoint(10, area.height() - 2)), ROWS - 1);
    EXPECT_EQ(view.row_at(QPoint(10, area.height() - 30)), ROWS - 2);
    const QImage image = view.viewport()->grab().toImage();
    // An odd row's grey beside the Status text, and the selected row above it in blue.
    EXPECT_EQ(image.pixelColor(600, area.height() - 25).rgb(), colours::ROW_ODD.rgb());
    EXPECT_EQ(image.pixelColor(600, area.height() - 50).rgb(), colours::BLUE.rgb());

    // Scrolling reported the viewport: the row window ends at the last row.
    ASSERT_FALSE(posted.empty());
    const auto& content = std::get<main_window::Content>(std::get<message::MainWindow>(posted.back()).message);
    const auto& scrolled = std::get<list::Scrolled>(std::get<component::AssetList>(content.message).message);
    EXPECT_NEAR(scrolled.viewport.y + scrolled.viewport.height, ROWS * 28.0, 1.0);
}

}  // namespace
}  // namespace quarn::ui
