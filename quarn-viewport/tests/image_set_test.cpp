// The image set's order and the fit zoom, without a GPU.
#include "quarn-viewport/preview_image.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

ImageSetEntry entry(std::uint32_t usage, std::uint32_t width, std::uint32_t height, bool uploaded = true) {
    ImageSetEntry e;
    e.usage = usage;
    e.source_format = 28;
    if (uploaded) {
        e.image.width = width;
        e.image.height = height;
        e.image.format = 28;
    } else {
        e.source_format = width;  // marks the failed entry for the test
    }
    return e;
}

// Entries hold GPU objects and only move.
template <class... E>
std::vector<ImageSetEntry> entries_of(E... e) {
    std::vector<ImageSetEntry> out;
    (out.push_back(std::move(e)), ...);
    return out;
}

TEST(ImageSet, OrderedByUsageThenUploadedLargestFirst) {
    auto entries = entries_of(entry(3, 64, 64), entry(0, 128, 64), entry(0, 128, 128));
    order_image_set(entries);
    EXPECT_EQ(entries[0].image.height, 128u);
    EXPECT_EQ(entries[1].image.height, 64u);
    EXPECT_EQ(entries[2].usage, 3u);

    auto mixed = entries_of(entry(1, 7, 0, false), entry(1, 16, 16), entry(0, 8, 0, false), entry(1, 9, 0, false),
                            entry(1, 32, 8), entry(0, 4, 4));
    order_image_set(mixed);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{0, 4},  {0, 1027}, {1, 32},
                                                                        {1, 16}, {1, 1027}, {1, 1027}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mixed[i].usage, expected[i].first) << i;
        EXPECT_EQ(mixed[i].image.uploaded() ? mixed[i].image.width : NO_PREVIEW_IMAGE, expected[i].second) << i;
    }
    // Failed entries keep their relative order.
    EXPECT_EQ(mixed[4].source_format, 7u);
    EXPECT_EQ(mixed[5].source_format, 9u);
}

TEST(FitZoom, FitsWithoutEnlarging) {
    struct Case {
        std::uint32_t width, height;
        float viewport_width, viewport_height;
        std::uint32_t zoom;
    };
    const Case cases[] = {
        {512, 256, 256, 256, 50}, {64, 64, 256, 256, 100},
        {300, 100, 100, 100, 33}, {25601, 10, 256, 256, 0},  // more than 100 times wider: invisible until zoomed in
        {0, 0, 256, 256, 100},                               // a failed or missing image
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_zoom(c.width, c.height, c.viewport_width, c.viewport_height), c.zoom)
            << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace quarn
