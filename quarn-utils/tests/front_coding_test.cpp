#include "quarn-utils/front_coding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn {
namespace {

std::vector<std::string> read_all(std::string_view block) {
    std::vector<std::string> texts;
    for (FrontCodedReader reader(block); !reader.done();) texts.emplace_back(reader.next());
    return texts;
}

TEST(FrontCoding, TextsComeBackInOrder) {
    const std::vector<std::string> texts = {
        "",                                     // nothing to share with
        "art/props/barrel",                     // a first text
        "art/props/barrel",                     // all of it shared
        "art/props/barrel_broken",              // the one before is its prefix
        "art/props/bar",                        // it is the prefix of the one before
        "art/ÉCOLE/b",                          // shares part of a character
        "art/ÉCOLE/b" + std::string(300, 'x'),  // lengths of more than one byte
        std::string(70000, 'y'),                // and of three
        "",                                     // an empty text after a long one
        std::string("with\0zero", 9),           // any bytes
    };
    FrontCodedWriter writer;
    for (const auto& text : texts) writer.add(text);
    const std::string block = writer.take();
    EXPECT_EQ(read_all(block), texts);

    // The bytes each text shares with the start of the one before.
    const std::vector<std::size_t> shared = {0, 0, 16, 16, 13, 4, 12, 0, 0, 0};
    FrontCodedReader reader(block);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        reader.next();
        EXPECT_EQ(reader.shared(), shared[i]) << i;
    }
}

TEST(FrontCoding, NeighboursSharingPrefixesTakeLittleRoomAndBlocksStartAfresh) {
    FrontCodedWriter writer;
    std::vector<std::string> texts;
    for (int i = 100; i < 200; ++i) texts.push_back("textures/environment/rock/rock_" + std::to_string(i));
    for (const auto& text : texts) writer.add(text);
    const std::string first = writer.take();
    // The first text whole, then two length bytes and a byte or two for each.
    EXPECT_LT(first.size(), texts.front().size() + 2 + 99 * 4);
    EXPECT_EQ(read_all(first), texts);

    writer.add(texts.back());  // the next block shares nothing with the one before
    EXPECT_EQ(read_all(writer.take()), std::vector<std::string>{texts.back()});
    EXPECT_TRUE(writer.take().empty());
}

}  // namespace
}  // namespace quarn
