/*
 * Drives the application's update through a Harness over a fake manager and checks the tasks and
 * state it leaves. It covers the key table under each modifier state, copying and search focus,
 * custom scale input, the settings and about pages, when searches run, and the file dialogs.
 * Modifier bits arrive as their own window event and stay with the app, so each key test sends
 * them before the key it checks. Settings changes are checked both in memory and in the settings
 * file under the harness's config folder.
 */
#include <gtest/gtest.h>

#include "quarn-app/main_window_update.hpp"
#include "quarn-app/settings_file.hpp"
#include "quarn-app/tests/shell_harness.hpp"

namespace quarn {
namespace {

using testing::Harness;

Message main(MainWindowMessage message) { return message::MainWindow{std::move(message)}; }
// Both helpers address the event to the harness's main window.
Message key(Harness& h, Key pressed, std::string character = {}) {
    return message::WindowEvent{UiEvent::pressed(pressed, std::move(character)), h.app.main_window};
}
Message modifiers(Harness& h, std::uint32_t bits) {
    return message::WindowEvent{UiEvent::modifiers_changed(bits), h.app.main_window};
}

// What one key press asked for, as a short name.
std::string outcome(App& app, const UiEvent& event) {
    // Only the first task entry is read. An action means a clipboard write; otherwise the message
    // is unwrapped down to the asset list message, whose alternative index names the move.
    const Task task = app.update(message::WindowEvent{event, app.main_window});
    if (task.empty()) return "nothing";
    if (std::holds_alternative<action::WriteClipboard>(task[0])) return "copy";
    const auto& message = std::get<Message>(task[0]);
    if (std::holds_alternative<message::ExportSelected>(message)) return "export";
    if (std::holds_alternative<message::TogglePreview>(message)) return "preview";
    const auto& inner = std::get<message::MainWindow>(message).message;
    if (std::holds_alternative<main_window::Search>(inner)) return "focus";
    const auto& list = std::get<component::AssetList>(std::get<main_window::Content>(inner).message).message;
    switch (list.index()) {
        case 8: return "up";
        case 9: return "down";
        case 10: return "page up";
        case 11: return "page down";
    }
    return "other";
}

// Read from the table: the four movement keys act under any modifiers, and other navigation keys
// do nothing. Ctrl+C copies only with a selection and not while loading. E exports with a
// selection under any modifiers, Ctrl+F focuses search, and P toggles the preview even with Alt.
TEST(MainWindowKeys, KeyTableWithModifiers) {
    struct Case {
        Key key;
        const char* character;
        std::uint32_t modifiers;
        bool selection;
        bool loading;
        const char* expected;
    };
    const Case cases[] = {
        {Key::ArrowUp, "", 0, false, false, "up"},
        {Key::ArrowDown, "", MODIFIER_SHIFT, false, false, "down"},
        {Key::PageUp, "", 0, false, false, "page up"},
        {Key::PageDown, "", MODIFIER_CTRL, false, false, "page down"},
        {Key::ArrowLeft, "", 0, true, false, "nothing"},
        {Key::Home, "", 0, true, false, "nothing"},
        {Key::End, "", 0, true, false, "nothing"},
        {Key::Character, "c", MODIFIER_CTRL, true, false, "copy"},
        {Key::Character, "c", MODIFIER_CTRL | MODIFIER_SHIFT, true, false, "copy"},
        {Key::Character, "c", 0, true, false, "nothing"},
        {Key::Character, "c", MODIFIER_CTRL, false, false, "nothing"},
        {Key::Character, "c", MODIFIER_CTRL, true, true, "nothing"},
        {Key::Character, "e", 0, true, false, "export"},
        {Key::Character, "e", MODIFIER_SHIFT, true, false, "export"},
        {Key::Character, "e", MODIFIER_CTRL, true, false, "export"},
        {Key::Character, "e", 0, false, false, "nothing"},
        {Key::Character, "f", MODIFIER_CTRL, false, false, "focus"},
        {Key::Character, "f", 0, false, false, "nothing"},
        {Key::Character, "p", 0, false, false, "preview"},
        {Key::Character, "p", MODIFIER_ALT, false, false, "preview"},
        {Key::Character, "x", MODIFIER_CTRL, true, false, "nothing"},
    };
    for (const auto& c : cases) {
        // A fresh harness per case keeps one case's modifiers, selection and loading flag from
        // leaking into the next.
        Harness h(10);
        h.apply(modifiers(h, c.modifiers));
        if (c.selection) h.d.selection = {1};
        h.d.loading = c.loading;
        EXPECT_EQ(outcome(h.app, UiEvent::pressed(c.key, c.character)), c.expected)
            << int(c.key) << " " << c.character << " modifiers " << c.modifiers;
    }
}

TEST(MainWindowKeys, CtrlCCopiesSelectedNamesInRowOrder) {
    Harness h(10);
    // Selected out of order as 3 then 1, the copied names come out sorted by row and joined by
    // newlines with none trailing.
    h.d.selection = {3, 1};
    h.apply(modifiers(h, MODIFIER_CTRL));
    const auto copies = Harness::all<action::WriteClipboard>(h.apply(key(h, Key::Character, "c")));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].text, "asset 1\nasset 3");
}

TEST(MainWindowKeys, CtrlFFocusesTheSearchField) {
    Harness h(10);
    h.apply(modifiers(h, MODIFIER_CTRL));
    EXPECT_EQ(Harness::all<action::FocusSearch>(h.apply(key(h, Key::Character, "f"))).size(), 1u);
}

// Only plain decimal or exponent text with an optional plus sign is taken. A rejected text stores
// 1.0 and reports one error, and the stored value is written to the file as well.
TEST(MainWindowSettings, ApplyCustomScale) {
    struct Case {
        const char* text;
        std::optional<float> stored;
        bool error;
    };
    const Case cases[] = {
        {"2.50", 2.5f, false}, {"abc", 1.0f, true}, {"nan", 1.0f, true},     {"inf", 1.0f, true},
        {"0", 1.0f, true},     {"-1", 1.0f, true},  {"1e3", 1000.0f, false}, {" 2", 1.0f, true},
        {"0x10", 1.0f, true},  {"", 1.0f, true},    {"+0.5", 0.5f, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.apply(main(main_window::Settings{settings_message::CustomScaleInput{c.text}}));
        const Task task = h.apply(main(main_window::Settings{settings_message::ApplyCustomScale{}}));
        EXPECT_EQ(h.d.current_settings.custom_scale, c.stored) << c.text;
        EXPECT_EQ(read_settings_file(h.d.config_folder, "ombrel").custom_scale, c.stored) << c.text;
        const auto errors = Harness::all<action::ShowError>(task);
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u) << c.text;
        if (c.error) {
            EXPECT_EQ(errors[0].text, "Custom scale value must be a valid floating point number!");
        }
        // The field is rewritten to the stored value's text, so "2.50" becomes "2.5" and a
        // rejected text shows the text of 1.0.
        EXPECT_EQ(h.app.settings_view.pending_custom_scale, custom_scale_text(*c.stored)) << c.text;
    }
    Harness h;  // nothing typed: nothing applied
    EXPECT_TRUE(h.apply(main(main_window::Settings{settings_message::ApplyCustomScale{}})).empty());
    EXPECT_FALSE(h.d.current_settings.custom_scale);
}

TEST(MainWindowSettings, CustomScaleInputKeepsEightCharacters) {
    // Cutting counts characters, not bytes: the eight two-byte letters survive whole and only the
    // ninth character is dropped.
    EXPECT_EQ(cut_custom_scale_text("1.23456789"), "1.234567");
    EXPECT_EQ(cut_custom_scale_text("12345678"), "12345678");
    EXPECT_EQ(cut_custom_scale_text("äöüßäöüßx"), "äöüßäöüß");
    EXPECT_EQ(cut_custom_scale_text("1"), "1");
}

TEST(MainWindowPages, AboutAndSettingsToggle) {
    Harness h;
    // Both toggles call update directly so the returned task can be checked.
    auto toggle_settings = [&] { return h.app.update(main(main_window::Header{header::ToggleSettings{}})); };
    auto toggle_about = [&] { return h.app.update(main(main_window::Header{header::ToggleAbout{}})); };
    EXPECT_TRUE(toggle_settings().empty());
    EXPECT_TRUE(h.app.settings_open);
    const Task about = toggle_about();  // closes the settings page
    EXPECT_TRUE(h.app.about_open);
    EXPECT_FALSE(h.app.settings_open);
    ASSERT_EQ(about.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<message::ReloadIfPending>(std::get<Message>(about[0])));
    // Reopening settings closes the about page in turn.
    toggle_settings();
    EXPECT_FALSE(h.app.about_open);
    EXPECT_EQ(toggle_settings().size(), 1u);  // closing it asks for a pending reload
}

TEST(MainWindowSearch, LargeCataloguesSearchOnSubmit) {
    // At 600000 rows typing only stores the text and the search runs on Submit, while clearing the
    // text searches at once.
    Harness h(600000);
    h.apply(main(main_window::Search{search::Changed{"sword"}}));
    EXPECT_TRUE(h.manager->searches.empty());
    EXPECT_EQ(h.app.search_text, "sword");
    h.apply(main(main_window::Search{search::Submit{}}));
    ASSERT_EQ(h.manager->searches.size(), 1u);
    h.apply(main(main_window::Search{search::Changed{""}}));
    ASSERT_EQ(h.manager->searches.size(), 2u);
    // An empty text becomes a missing query, which shows every row.
    EXPECT_FALSE(h.manager->searches.back());

    // At 500000 rows each change searches immediately.
    Harness small(500000);
    small.apply(main(main_window::Search{search::Changed{"s"}}));
    EXPECT_EQ(small.manager->searches.size(), 1u);
}

TEST(MainWindowDialogs, TitlesAndStartFolder) {
    Harness h;
    const auto pick = Harness::all<action::PickGameFiles>(h.apply(main(main_window::PickGameFiles{})));
    ASSERT_EQ(pick.size(), 1u);
    EXPECT_EQ(pick[0].title, "Ombrel | Select game files to load");
    // The game file filter lists its extensions without dots.
    EXPECT_EQ(pick[0].filters[0].extensions, (std::vector<std::string>{"resources", "pack"}));
    h.d.current_settings.output_directory = "/exports";
    const auto folder = Harness::all<action::PickOutputFolder>(
        h.apply(main(main_window::Settings{settings_message::BrowseOutputDirectory{}})));
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].title, "Ombrel | Select an export directory");
    // The folder picker starts from the current output directory.
    EXPECT_EQ(folder[0].start, "/exports");
    // A picked folder replaces the setting, and opening the output directory then uses it.
    h.apply(message::OutputFolderPicked{"/elsewhere"});
    EXPECT_EQ(h.d.current_settings.output_directory, "/elsewhere");
    const auto open =
        Harness::all<action::OpenFolder>(h.apply(main(main_window::Settings{settings_message::OpenOutputDirectory{}})));
    EXPECT_EQ(open[0].folder, "/elsewhere");
}

}  // namespace
}  // namespace quarn
