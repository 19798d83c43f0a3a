/*
 * Checks that search text parses into a SearchQuery. It also checks that searching through the
 * main window empties the selection, scrolls to the top and filters the fake manager's rows.
 */
#include <gtest/gtest.h>

#include "quarn-app/search.hpp"
#include "quarn-app/tests/shell_harness.hpp"

namespace quarn {
namespace {

NameTerm include(const char* text) { return {NameTerm::Kind::Include, text}; }
NameTerm exclude(const char* text) { return {NameTerm::Kind::Exclude, text}; }

// Terms fill the name slots from the first; unused slots keep their defaults.
SearchQuery names(std::initializer_list<NameTerm> terms) {
    SearchQuery query;
    std::size_t index = 0;
    for (const auto& term : terms) query.names[index++] = term;
    return query;
}

template <class F>
SearchQuery with(F change) {
    SearchQuery query;
    change(query);
    return query;
}

constexpr std::uint64_t MAX_SECONDS = std::numeric_limits<std::uint64_t>::max();

// From the cases: terms split on commas, are trimmed and lower-cased, '!' excludes, empty terms
// drop, and a sixth term stays joined to the fifth. A filter needs its key at the very start of
// the term, and a bad value drops the term. '<' and '>' step by one and clamp to the range, exact
// values set both ends, and the later filter wins.
TEST(SearchLanguage, TextsBecomeQueries) {
    const std::pair<const char*, SearchQuery> cases[] = {
        {"sword", names({include("sword")})},
        {"Sword,!Broken", names({include("sword"), exclude("broken")})},
        {"  a b  ,! c ", names({include("a b"), exclude("c")})},
        {"!,!  ,", SearchQuery{}},
        {" , ,,", SearchQuery{}},
        {"a,b,c,d,e,f", names({include("a"), include("b"), include("c"), include("d"), include("e,f")})},
        {"bonecount:>=60,meshcount:<3", with([](auto& q) {
             q.bone_count.min = 60;
             q.mesh_count.max = 2;
         })},
        {"width:512", with([](auto& q) {
             q.width = {512, 512};
         })},
        {"width:<0", with([](auto& q) { q.width.max = 0; })},
        {"width:>65535", with([](auto& q) { q.width.min = 65535; })},
        {"height:>10,height:<=20", with([](auto& q) {
             q.height = {11, 20};
         })},
        {"width:1,width:2", with([](auto& q) {
             q.width = {2, 2};
         })},
        {"bonecount: 5", SearchQuery{}},
        {"bonecount:", SearchQuery{}},
        {"bonecount:65536", SearchQuery{}},
        {"framerate:+30", with([](auto& q) {
             q.frame_rate = {30, 30};
         })},
        {"framerate:-30", SearchQuery{}},
        {"FrameCount:>=2", with([](auto& q) { q.frame_count.min = 2; })},
        {"channels:1", with([](auto& q) {
             q.channels = {1, 1};
         })},
        {" width:5", names({include("width:5")})},
        {"duration:<=2s", with([](auto& q) {
             q.duration.max = {2, 0};
         })},
        {"duration:>0", with([](auto& q) {
             q.duration.min = {0, 1'000'000};
         })},
        {"duration:1500", with([](auto& q) {
             // A bare duration is in milliseconds: 1500 is 1 s and 500000000 ns.
             q.duration = {{1, 500'000'000}, {1, 500'000'000}};
         })},
        {"duration:<2m", with([](auto& q) {
             // Strict bounds move by one millisecond, so under 2 minutes is at most 119.999 s.
             q.duration.max = {119, 999'000'000};
         })},
        {"duration:>=1h", with([](auto& q) {
             q.duration.min = {3600, 0};
         })},
        {"duration:<0ms", with([](auto& q) {
             // Under 0 ms clamps at zero instead of wrapping.
             q.duration.max = {0, 0};
         })},
        {"duration:5x", SearchQuery{}},
        {"duration:s", SearchQuery{}},
        // 2^64 - 1 hours in milliseconds passes 64 bits: held at the largest count, plus 1 ms.
        {"duration:>18446744073709551615h", with([](auto& q) {
             // The saturated count is 18446744073709551615 ms, which is MAX_SECONDS / 1000 seconds
             // and 615 ms; one more gives 616 ms.
             q.duration.min = {MAX_SECONDS / 1000, 616'000'000};
         })},
        {"ÄRMEL,!ΣΟΦΟΣ", names({include("ärmel"), exclude("σοφος")})},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_search(text), expected) << text;
    }
}

// "asset 1" matches rows 1, 10 to 19 and 100 to 199, which is 111 of 300. Clear brings back every
// row and the empty text.
TEST(SearchLanguage, SearchingEmptiesTheSelectionAndScrollsToTheTop) {
    testing::Harness h(300);
    h.d.selection = {4, 5};
    const Task task = h.apply(message::MainWindow{main_window::Search{search::Changed{"asset 1"}}});
    EXPECT_TRUE(h.d.selection.empty());
    EXPECT_EQ(h.manager->visible_count(), 111u);
    EXPECT_EQ(testing::Harness::all<action::ScrollTo>(task).size(), 2u);
    h.apply(message::MainWindow{main_window::Search{search::Clear{}}});
    EXPECT_EQ(h.app.search_text, "");
    EXPECT_EQ(h.manager->visible_count(), 300u);
}

}  // namespace
}  // namespace quarn
