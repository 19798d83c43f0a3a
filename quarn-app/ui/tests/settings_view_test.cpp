// The settings pages: what each control shows, the record each one sends, and the settings file
// holding the new values after every edit. One table of edits per page.
#include "quarn-app/ui/windows/settings_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include "quarn-app/settings_file.hpp"
#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"

namespace quarn::ui {
namespace {

// The settings screen over an App; what it posts is applied at once and the view refreshed.
struct Screen {
    // The QApplication exists before the view is built because the qt member is initialized ahead
    // of it.
    Screen()
        : view(
              h.app, [this](Message message) { apply(std::move(message)); }, nullptr) {
        // A fixed size, so that pixel checks and layouts are the same on every run.
        view.resize(1200, 800);
        view.show();
    }

    // The harness applies the message to its state, and any actions it returns are kept for later
    // checks. The refresh then shows the new values.
    void apply(Message message) {
        for (auto& action : h.apply(std::move(message))) actions.push_back(std::move(action));
        view.refresh();
    }

    // The optional setter edits the current record before the page is chosen and the view
    // refreshed. Nothing is written to the settings file at this point.
    void show(SettingsPage page, const std::function<void(Settings&)>& set = {}) {
        if (set) set(h.d.current_settings);
        h.app.settings_view.page = page;
        view.refresh();
    }

    // Searches the current page for a widget of type W with exactly this text. A miss is recorded
    // as a failure and yields null.
    template <class W>
    W* find(const QString& label) {
        for (auto* widget : view.page(h.app.settings_view.page).findChildren<W*>()) {
            if (widget->text() == label) return widget;
        }
        ADD_FAILURE() << "no control " << label.toStdString();
        return nullptr;
    }
    QCheckBox& box(const QString& label) { return *find<QCheckBox>(label); }
    QPushButton& button(const QString& label) { return *find<QPushButton>(label); }
    QLabel& text(const QString& label) { return *find<QLabel>(label); }
    // The index counts QLineEdits in findChildren order: on the General page, 0 is the export
    // folder and 1 is the custom scale.
    QLineEdit& field(int index) { return *view.page(h.app.settings_view.page).findChildren<QLineEdit*>()[index]; }

    void pick(int list, const QString& label) {
        auto* combo = view.page(h.app.settings_view.page).findChildren<QComboBox*>()[list];
        // Emits activated with the option's index, as a user's choice would; findText gives -1 for
        // an option that is missing.
        combo->activated(combo->findText(label));
    }

    // The current record, and the settings file holding the same.
    const Settings& saved() {
        // Fails if the file read back from the harness's config folder differs from the record in
        // memory.
        EXPECT_EQ(read_settings_file(h.d.config_folder, h.d.short_name), h.d.current_settings);
        return h.d.current_settings;
    }

    testing::Harness h;
    // The comma expression creates the QApplication here, between the harness and the view.
    bool qt = (testing::qt_application(), true);
    SettingsView view;
    Task actions;
};

// The expected record is the starting record after before, with after applied to it, so after
// names only what the edit changes.
struct Edit {
    const char* name;
    std::function<void(Settings&)> before;
    std::function<void(Screen&)> use;
    std::function<void(Settings&)> after;  // applied to the record as it was before
};

// A fresh Screen per edit means each edit starts from the same defaults and its own settings file.
void run(SettingsPage page, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        Screen screen;
        screen.show(page, edit.before);
        // Copied after before has run, so expected shares every field the edit leaves alone.
        Settings expected = screen.h.d.current_settings;
        edit.after(expected);
        edit.use(screen);
        EXPECT_EQ(screen.saved(), expected) << edit.name;
    }
}

auto click(const char* label) {
    return [label](Screen& s) { s.box(label).click(); };
}

auto pick(int list, const char* label) {
    return [list, label](Screen& s) { s.pick(list, label); };
}

void nothing(Settings&) {}

// The expected values are 0x1F with one bit flipped: Models clears 0x01 (0x1E), Images 0x02
// (0x1D), Materials 0x04 (0x1B), Animations 0x08 (0x17), and Raw Files sets 0x20 (0x3F).
TEST(SettingsView, GeneralPageEdits) {
    auto load = [](std::uint32_t bits) { return [bits](Settings& s) { s.load_settings = bits; }; };
    run(SettingsPage::General,
        {
            {"models", nothing, click("Load Models"), load(0x1E)},
            {"animations", nothing, click("Load Animations"), load(0x17)},
            {"images", nothing, click("Load Images"), load(0x1D)},
            {"materials", nothing, click("Load Materials"), load(0x1B)},
            {"raw files", nothing, click("Load Raw Files"), load(0x3F)},
            {"auto scale", nothing, click("Automatically scale assets"), [](Settings& s) { s.auto_scale = false; }},
            {"custom scale on", nothing, click("Custom scale:"), [](Settings& s) { s.custom_scale = 1.0f; }},
            {"custom scale off", [](Settings& s) { s.custom_scale = 2.5f; }, click("Custom scale:"),
             [](Settings& s) { s.custom_scale.reset(); }},
        });
}

TEST(SettingsView, ModelsPageEdits) {
    auto models = [](std::uint32_t bits) { return [bits](Settings& s) { s.model_settings = bits; }; };
    // Each row starts from 0x30 and flips one bit: Kelp clears 0x20 (0x10), OBJ sets 0x01, SMD
    // 0x02, XNALara 0x04, XModel 0x08, Maya 0x40 and FBX 0x80. The 0x10 bit stays set in every
    // row.
    auto from_0x30 = [](Settings& s) { s.model_settings = 0x30; };
    run(SettingsPage::Models,
        {
            {"kelp", from_0x30, click("Kelp"), models(0x10)},
            {"obj keeps the bit without a box", from_0x30, click("OBJ"), models(0x31)},
            {"smd", from_0x30, click("Valve SMD"), models(0x32)},
            {"xnalara", from_0x30, click("XNALara"), models(0x34)},
            {"xmodel", from_0x30, click("CoD XModel"), models(0x38)},
            {"maya", from_0x30, click("Autodesk Maya"), models(0x70)},
            {"fbx", from_0x30, click("FBX"), models(0xB0)},
            {"materials folder", nothing, pick(0, "In Materials Folder"),
             [](Settings& s) { s.model_material_processing = ModelMaterialProcessing::InMaterialFolder; }},
            {"skip", nothing, pick(0, "Skip"),
             [](Settings& s) { s.model_material_processing = ModelMaterialProcessing::Skip; }},
        });
}

TEST(SettingsView, ImagesPageEdits) {
    auto type = [](ImageFileType t) { return [t](Settings& s) { s.image_file_type = t; }; };
    run(SettingsPage::Images,
        {
            {"tiff", nothing, pick(0, "TIFF"), type(ImageFileType::Tiff)},
            {"tga", nothing, pick(0, "TGA"), type(ImageFileType::Tga)},
            {"dds from pvr", type(ImageFileType::Pvr), pick(0, "DDS"), type(ImageFileType::Dds)},
            {"directx normals", nothing, pick(1, "DirectX"),
             [](Settings& s) { s.image_normal_map_processing = ImageNormalMapProcessing::DirectX; }},
            {"no normal conversion", nothing, pick(1, "None"),
             [](Settings& s) { s.image_normal_map_processing = ImageNormalMapProcessing::None; }},
        });
}

TEST(SettingsView, AnimationsPageEdits) {
    run(SettingsPage::Animations, {{"kelp", nothing, click("Kelp"), [](Settings& s) { s.anim_settings = 0; }}});
}

TEST(SettingsView, PreviewPageEdits) {
    run(SettingsPage::Preview,
        {
            {"blender", nothing, pick(0, "Blender"),
             [](Settings& s) { s.preview_controls = PreviewControls::Blender; }},
            {"maya", [](Settings& s) { s.preview_controls = PreviewControls::Blender; }, pick(0, "Autodesk Maya"),
             [](Settings& s) { s.preview_controls = PreviewControls::Maya; }},
            {"separate window", nothing, click("Separate window"), [](Settings& s) { s.preview_window = true; }},
            {"overlay", nothing, click("Show controls overlay"), [](Settings& s) { s.preview_overlay = false; }},
            {"far clip", nothing,
             [](Screen& s) { s.view.page(SettingsPage::Preview).findChild<QSlider*>("far_clip")->setValue(5); },
             [](Settings& s) { s.far_clip = 50000; }},
        });
}

TEST(SettingsView, AdvancedPageEdits) {
    run(SettingsPage::Advanced,
        {
            {"raw only", nothing, click("Treat all assets as raw files"), [](Settings& s) { s.load_settings = 0x5F; }},
            {"reset forgets folder, scale and last files",
             [](Settings& s) {
                 s.output_directory = "/exports";
                 s.custom_scale = 3.0f;
                 s.last_files = std::vector<std::filesystem::path>{"/games/a.resources"};
                 s.volume = 7;
                 s.model_settings = 0xFF;
             },
             [](Screen& s) { s.button("Reset Settings").click(); }, [](Settings& s) { s = Settings{}; }},
        });
}

TEST(SettingsView, RawOnlyDisablesTheKindBoxes) {
    Screen s;
    // With 0x5F the kind bits are still set, yet raw only shows their boxes unchecked and
    // disabled, and Raw Files checked and disabled.
    s.show(SettingsPage::General, [](Settings& settings) { settings.load_settings = 0x5F; });
    for (const char* kind : {"Load Models", "Load Animations", "Load Images", "Load Materials"}) {
        EXPECT_FALSE(s.box(kind).isChecked()) << kind;
        EXPECT_FALSE(s.box(kind).isEnabled()) << kind;
    }
    EXPECT_TRUE(s.box("Load Raw Files").isChecked());
    EXPECT_FALSE(s.box("Load Raw Files").isEnabled());
    EXPECT_TRUE(s.text("(Treat all assets as raw files is enabled)").isVisible());

    s.show(SettingsPage::Advanced);
    EXPECT_TRUE(s.box("Treat all assets as raw files").isChecked());
    s.box("Treat all assets as raw files").click();
    // Turning raw only off clears 0x40 and leaves the kinds: 0x5F becomes 0x1F.
    EXPECT_EQ(s.saved().load_settings, 0x1Fu);
    s.show(SettingsPage::General);
    EXPECT_TRUE(s.box("Load Models").isChecked());
    EXPECT_FALSE(s.text("(Treat all assets as raw files is enabled)").isVisible());

    // With 0x40 alone, and no kind bits at all, the Raw Files box still reads checked.
    s.show(SettingsPage::General, [](Settings& settings) { settings.load_settings = 0x40; });
    EXPECT_TRUE(s.box("Load Raw Files").isChecked());
}

// The brightest pixel of `part` of the screen as the user sees it.
int brightest(Screen& s, QWidget& part, QRect area) {
    // The whole view is grabbed, so the crop shows what the user sees, parents' painting included.
    const QImage screen = s.view.grab().toImage();
    // The area is given in the part's coordinates and moved by the part's offset into the view's.
    const QImage shown = screen.copy(area.translated(part.mapTo(&s.view, QPoint(0, 0))));
    int most = 0;
    for (int y = 0; y < shown.height(); ++y) {
        // qGray turns each pixel into a single brightness from 0 to 255.
        for (int x = 0; x < shown.width(); ++x) most = std::max(most, qGray(shown.pixel(x, y)));
    }
    return most;
}

TEST(SettingsView, OnlyCheckedBoxesShowAWhiteMark) {
    Screen s;
    const struct {
        std::uint32_t load_settings;
        const char* checked;
        const char* unchecked;
    } cases[] = {
        {0x1F, "Load Models", "Load Raw Files"},  // enabled
        {0x40, "Load Raw Files", "Load Models"},  // disabled by raw only
    };
    for (const auto& c : cases) {
        s.show(SettingsPage::General, [&c](Settings& settings) { settings.load_settings = c.load_settings; });
        for (const auto& [label, checked] : {std::pair{c.checked, true}, std::pair{c.unchecked, false}}) {
            QCheckBox& box = s.box(label);
            ASSERT_EQ(box.isChecked(), checked) << label;
            QStyleOptionButton option;
            option.initFrom(&box);
            const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
            // Inside the rounded corners, where only the box and its mark are drawn.
            const int mark = brightest(s, box, indicator.adjusted(4, 4, -4, -4));
            // Above 200 counts as the white mark; an unchecked box must stay at or below it.
            EXPECT_EQ(mark > 200, checked) << label << " brightest " << mark;
        }
    }
}

TEST(SettingsView, CheckBoxesAre20PixelsWithTheLabel8PixelsAfter) {
    Screen s;
    s.show(SettingsPage::General);
    QCheckBox& box = s.box("Load Models");
    QStyleOptionButton option;
    option.initFrom(&box);
    // The text is set in the option so that the style lays out the contents rect beside the
    // indicator.
    option.text = box.text();
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QRect label = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    EXPECT_EQ(indicator.size(), QSize(20, 20));
    // QRect::right is the last pixel inside the rect, so right + 1 is the first pixel after the
    // box, and the gap from there to the label must be 8.
    EXPECT_EQ(label.left() - (indicator.right() + 1), 8);
}

TEST(SettingsView, ExportFolderFieldShowsItsTextInWhite) {
    Screen s;
    s.show(SettingsPage::General);
    QLineEdit& folder = s.field(0);
    ASSERT_FALSE(folder.text().isEmpty());
    // The field's brightest pixel must exceed 200, as white text would.
    EXPECT_GT(brightest(s, folder, folder.rect()), 200);
}

TEST(SettingsView, ShownValuesOfListsHintAndSlider) {
    Screen s;
    s.show(SettingsPage::Images, [](Settings& settings) { settings.image_file_type = ImageFileType::Pvr; });
    EXPECT_EQ(s.view.page(SettingsPage::Images).findChildren<QComboBox*>()[0]->currentText(), "DDS");
    const QString recommended = "(The selected image format is lossless and recommended for export)";
    // The lossless hint is shown in this one colour.
    EXPECT_EQ(s.text(recommended).palette().color(QPalette::WindowText),
              QColor::fromRgbF(0.137255, 0.807843, 0.419608));
    s.show(SettingsPage::Images, [](Settings& settings) { settings.image_file_type = ImageFileType::Tga; });
    EXPECT_TRUE(s.find<QLabel>("(The selected image format may be lossy or take up more space than necessary)"));

    for (const auto& [far_clip, shown] : {std::pair{500u, "10000"}, std::pair{5000000u, "1000000"}}) {
        s.show(SettingsPage::Preview, [far_clip](Settings& settings) { settings.far_clip = far_clip; });
        EXPECT_TRUE(s.find<QLabel>(shown)) << far_clip;
        // 500 is shown as 10000 and 5000000 as 1000000, while the record keeps the value it was
        // given.
        EXPECT_EQ(s.h.d.current_settings.far_clip, far_clip);  // shown clamped, stored as it was
    }
}

TEST(SettingsView, CustomScaleFieldAndApply) {
    Screen s;
    s.show(SettingsPage::General);
    // With no custom scale stored, the field still shows 1.0 but is disabled.
    EXPECT_EQ(s.field(1).text(), "1.0");
    EXPECT_FALSE(s.field(1).isEnabled());  // no custom scale stored
    s.show(SettingsPage::General, [](Settings& settings) { settings.custom_scale = 2.0f; });
    EXPECT_EQ(s.field(1).text(), "2.0");
    EXPECT_TRUE(s.field(1).isEnabled());

    // With nothing typed, Apply posts nothing that writes, so the settings file is never created.
    s.button("Apply").click();  // nothing typed: nothing happens
    EXPECT_FALSE(std::filesystem::exists(settings_file_path(s.h.d.config_folder, s.h.d.short_name)));

    s.field(1).setText("123456789");
    // setText alone does not emit textEdited, so the signal is emitted by hand. Its handler cuts
    // the nine digits to eight.
    s.field(1).textEdited("123456789");
    EXPECT_EQ(s.field(1).text(), "12345678");

    struct Case {
        const char* typed;
        float stored;
        const char* shown;
        bool error;
    };
    // Traced from 2.0: typing "2.50" stores 2.5 and shows "2.5". Then "abc" stores 1.0, shows
    // "1.0" and raises one ShowError.
    for (const Case& c : {Case{"2.50", 2.5f, "2.5", false}, Case{"abc", 1.0f, "1.0", true}}) {
        // Cleared so that each row counts only its own errors.
        s.actions.clear();
        s.field(1).textEdited(c.typed);
        s.button("Apply").click();
        EXPECT_EQ(s.saved().custom_scale, c.stored) << c.typed;
        EXPECT_EQ(s.field(1).text(), c.shown) << c.typed;
        EXPECT_EQ(testing::Harness::all<action::ShowError>(s.actions).size(), c.error ? 1u : 0u) << c.typed;
    }

    // Another control replaces the typed text with the stored value.
    s.field(1).textEdited("7");
    // Any other control's message refreshes the view, which replaces the unapplied "7" with the
    // stored 1.0.
    s.box("Load Images").click();
    EXPECT_EQ(s.field(1).text(), "1.0");

    // With auto scale off, the custom-scale controls are all disabled. The box still shows checked
    // because a scale is stored, and its label takes this dimmed colour.
    s.show(SettingsPage::General, [](Settings& settings) { settings.auto_scale = false; });
    EXPECT_FALSE(s.box("Custom scale:").isEnabled());
    EXPECT_TRUE(s.box("Custom scale:").isChecked());
    EXPECT_FALSE(s.field(1).isEnabled());
    EXPECT_FALSE(s.button("Apply").isEnabled());
    EXPECT_EQ(s.text("Set a custom asset scale factor:").palette().color(QPalette::WindowText),
              QColor::fromRgbF(0.172549, 0.172549, 0.172549));
}

}  // namespace
}  // namespace quarn::ui
