/*
 * Tests SharedText: a part taken with substr points into the pool's bytes and keeps them alive
 * after the pool is gone, and copies share those bytes. Copying and dropping on four threads keeps
 * the text intact, and comparison, ordering and printing go by the characters.
 */
#include "quarn-utils/shared_text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarn {
namespace {

TEST(SharedText, PartsShareThePoolAndOutliveIt) {
    SharedText part;
    SharedText empty_part;
    {
        const SharedText pool(std::string("texture/rockmodel/rock"));
        // Bytes 8 to 18 of the 22-byte pool; the next check shows the part points into the pool,
        // not into a copy.
        part = pool.substr(8, 10);
        empty_part = pool.substr(30, 4);  // past the end: clamped to nothing
        EXPECT_EQ(part.data(), pool.data() + 8);
        // 18 plus 99 passes the end, so the part stops at byte 22 and is "rock".
        EXPECT_EQ(pool.substr(18, 99), "rock");
    }
    // The pool's last owner is the part now: ASan reports a use after free if it was released.
    EXPECT_EQ(part, "rockmodel/");
    EXPECT_EQ(part.substr(4, 5), "model");
    EXPECT_TRUE(empty_part.empty());
    // Even a clamped empty part keeps a non-null data pointer.
    EXPECT_NE(empty_part.data(), nullptr);
}

TEST(SharedText, CopiesMovesAndAssignments) {
    SharedText a = "alpha";
    SharedText b = a;
    EXPECT_EQ(a.data(), b.data());
    SharedText c = std::move(a);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    EXPECT_EQ(c, "alpha");
    b = c;
    const SharedText& same = b;
    b = same;  // self-assignment keeps the text
    EXPECT_EQ(b, "alpha");
    c = SharedText("beta");
    EXPECT_EQ(b, "alpha");
    EXPECT_EQ(c, "beta");
    c = std::move(b);
    EXPECT_EQ(c, "alpha");
    EXPECT_TRUE(SharedText(std::string_view()).empty());
}

TEST(SharedText, CopiesAcrossThreads) {
    const SharedText pool = "one pool that every thread copies and drops";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([part = pool.substr(4, 4)] {
            for (int i = 0; i < 10'000; ++i) {
                SharedText copy = part;
                SharedText moved = std::move(copy);
                // Four threads copy and drop owners of one pool at once; a wrong text aborts the
                // process.
                if (moved != "pool") std::abort();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(pool.substr(4, 4), "pool");
}

TEST(SharedText, ComparesAndPrintsAsItsText) {
    const SharedText b = "b";
    const std::string b_string = "b";
    EXPECT_TRUE(b == "b");
    EXPECT_TRUE("b" == b);
    EXPECT_TRUE(b == b_string);
    EXPECT_TRUE(b_string == b);
    EXPECT_TRUE(std::string_view("b") == b);
    EXPECT_TRUE(b == SharedText("b"));
    EXPECT_TRUE(b < "c");
    EXPECT_TRUE("a" < b);
    // Ordering goes by text: "b" sorts after "ab" because 'b' is greater than 'a'.
    EXPECT_TRUE(b > SharedText("ab"));
    EXPECT_TRUE(SharedText() < b);
    std::ostringstream printed;
    printed << SharedText("name");
    EXPECT_EQ(printed.str(), "name");
    // The fmt formatter honours width and alignment, right-aligning "name" in six columns.
    EXPECT_EQ(fmt::format("[{:>6}]", SharedText("name")), "[  name]");
}

}  // namespace
}  // namespace quarn
