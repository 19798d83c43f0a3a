/*
 * Builds the settings page: a sidebar of six buttons and a stack of six scrollable pages, one per
 * SettingsPage, built in the same order as the sidebar. Each control is made through Page helpers,
 * which connect its user signal to change() or post_settings() and push a refresher closure onto
 * refreshers_. change() copies the current Settings, applies one edit and posts the whole struct
 * as a Changed message; the view never writes the state itself. refresh() later selects the page,
 * restyles the sidebar and runs every refresher in registration order, which is how new state
 * reaches the controls. The constructor builds every page before its first refresh().
 */
#include "quarn-app/ui/windows/settings_view.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "quarn-app/settings_file.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/check_box.hpp"
#include "quarn-app/ui/widgets/styled_box.hpp"

namespace quarn::ui {

namespace {

// Same padding as the main window's shell buttons.
constexpr QMargins BUTTON_PADDING{10, 5, 10, 5};
// The far-clip setting spans 10,000 to 1,000,000 in steps of 10,000. The slider therefore runs
// over positions 1 to 100, and position 25 stands for 250,000.
constexpr std::uint32_t FAR_CLIP_MIN = 10000;
constexpr std::uint32_t FAR_CLIP_MAX = 1000000;
constexpr std::uint32_t FAR_CLIP_STEP = 10000;

const QColor SUB_HEADING = to_qt(style::LIGHT_GREY);
const QColor DARK_GREY = to_qt(style::GREY_172);
const QColor GREEN = to_qt(style::GREEN);
const QColor AMBER = to_qt(style::GOLD);

// True when the RAW_FILES_ONLY bit of load_settings is set; the general page greys out and
// unchecks the load kinds while it holds.
bool raw_only(const Settings& settings) { return (settings.load_settings & RAW_FILES_ONLY) != 0; }

// Sets or clears one bit and leaves the rest alone. For example, bits 0b0101 with bit 0b0010
// turned on give 0b0111; turned off, they give 0b0101 again.
void set_bit(std::uint32_t& bits, std::uint32_t bit, bool on) { bits = on ? bits | bit : bits & ~bit; }

// Colours the label through its palette's WindowText role, so refreshers can recolour it without
// touching any style sheet.
void set_colour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// A pixel_size of zero or less keeps the label's inherited font size.
QLabel* text(const QString& caption, int pixel_size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    if (pixel_size > 0) {
        QFont font = label->font();
        font.setPixelSize(pixel_size);
        label->setFont(font);
    }
    set_colour(*label, colour);
    return label;
}

// The image-type hint: lossless DDS may not open everywhere, TGA may cost space.
std::pair<const char*, QColor> image_hint(ImageFileType type) {
    // Only Dds and Tga get their own caption. Every other type, Png, Tiff and Pvr included, gets
    // the green "recommended" caption.
    switch (type) {
        case ImageFileType::Dds:
            return {"(The selected image format is lossless, some software may have trouble opening it)", GREEN};
        case ImageFileType::Tga:
            return {"(The selected image format may be lossy or take up more space than necessary)", AMBER};
        default: return {"(The selected image format is lossless and recommended for export)", GREEN};
    }
}

// The label is shown in a pick list, and the value is stored as item data so a refresher can find
// the row again with findData.
struct Choice {
    const char* label;
    int value;
};

// Each array's order is the order its pick list shows; the stored value comes from the enum, not
// from the position.
constexpr Choice MATERIAL_CHOICES[] = {{"Skip", int(ModelMaterialProcessing::Skip)},
                                       {"In Models Folder", int(ModelMaterialProcessing::InModelFolder)},
                                       {"In Materials Folder", int(ModelMaterialProcessing::InMaterialFolder)}};
constexpr Choice IMAGE_TYPE_CHOICES[] = {{"DDS", int(ImageFileType::Dds)},
                                         {"PNG", int(ImageFileType::Png)},
                                         {"TIFF", int(ImageFileType::Tiff)},
                                         {"TGA", int(ImageFileType::Tga)}};
constexpr Choice NORMAL_MAP_CHOICES[] = {{"None", int(ImageNormalMapProcessing::None)},
                                         {"OpenGL", int(ImageNormalMapProcessing::OpenGl)},
                                         {"DirectX", int(ImageNormalMapProcessing::DirectX)}};
constexpr Choice CONTROL_CHOICES[] = {{"Autodesk Maya", int(PreviewControls::Maya)},
                                      {"Blender", int(PreviewControls::Blender)}};

struct BitBox {
    const char* label;
    std::uint32_t bit;
};

// Model formats in the order the page lists them.
constexpr BitBox MODEL_FORMATS[] = {{"Kelp", 0x20},    {"OBJ", 0x01},        {"Valve SMD", 0x02},
                                    {"XNALara", 0x04}, {"CoD XModel", 0x08}, {"Autodesk Maya", 0x40},
                                    {"FBX", 0x80}};
// The load kinds the general page lists, one checkbox each over load_settings.
constexpr BitBox LOAD_KINDS[] = {{"Load Models", LOAD_MODELS},
                                 {"Load Animations", LOAD_ANIMATIONS},
                                 {"Load Images", LOAD_IMAGES},
                                 {"Load Materials", LOAD_MATERIALS}};

}  // namespace

// One settings page: the widget inside its scroll area, the column its controls are appended to,
// and the view whose refreshers_ and change() the helpers use.
struct SettingsView::Page {
    QWidget* widget = nullptr;
    QVBoxLayout* column = nullptr;
    SettingsView* view = nullptr;

    void sub_heading(const char* caption) {
        column->addWidget(text(caption, 18, SUB_HEADING, widget));
        column->addSpacing(0);
    }

    // A one-pixel line filled with the rule colour through the Window palette role;
    // autoFillBackground has to be on for that fill to be painted.
    void rule() {
        auto* line = new QFrame(widget);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, to_qt(style::RULE));
        line->setPalette(palette);
        column->addWidget(line);
    }

    // A checkbox showing `checked`, enabled while `enabled` holds, sending `toggle` with the new state.
    QCheckBox* checkbox(const char* label, std::function<bool(const Settings&)> checked,
                        std::function<bool(const Settings&)> enabled, std::function<void(Settings&, bool)> toggle,
                        QWidget* parent = nullptr) {
        // With a parent given, the caller places the box in its own layout, and the column is
        // skipped at the end.
        auto* box = new CheckBox(label, parent ? parent : widget);
        auto* target = view;
        // clicked is emitted only by user interaction, not by setChecked, so a refresher setting
        // the box never posts a change back.
        QObject::connect(box, &QCheckBox::clicked, box,
                         [target, toggle](bool on) { target->change([&](Settings& s) { toggle(s, on); }); });
        // Runs on every SettingsView::refresh, taking both the checked and the enabled state from
        // the current settings.
        view->refreshers_.push_back([target, box, checked, enabled] {
            const Settings& settings = target->app_.description.current_settings;
            box->setChecked(checked(settings));
            box->setEnabled(enabled(settings));
        });
        if (!parent) column->addWidget(box);
        return box;
    }

    // Always enabled; checked while the bit is set in the member the pointer selects, and toggling
    // sets or clears just that bit.
    QCheckBox* bit_box(const char* label, std::uint32_t Settings::*field, std::uint32_t bit) {
        return checkbox(
            label, [field, bit](const Settings& s) { return (s.*field & bit) != 0; },
            [](const Settings&) { return true; }, [field, bit](Settings& s, bool on) { set_bit(s.*field, bit, on); });
    }

    // Always enabled; mirrors one bool member of Settings.
    QCheckBox* flag_box(const char* label, bool Settings::*field) {
        return checkbox(
            label, [field](const Settings& s) { return s.*field; }, [](const Settings&) { return true; },
            [field](Settings& s, bool on) { s.*field = on; });
    }

    // A pick list of `choices` showing `shown`, sending `pick` with the picked label.
    template <std::size_t N>
    QComboBox* pick_list(const Choice (&choices)[N], std::function<int(const Settings&)> shown,
                         std::function<void(Settings&, std::string_view)> pick) {
        auto* list = new QComboBox(widget);
        list->setFixedWidth(250);
        list->setStyleSheet(pick_list_sheet());
        // Each item's data holds its enum value as an int.
        for (const Choice& choice : choices) list->addItem(choice.label, choice.value);
        auto* target = view;
        // activated fires only on a user pick, not on setCurrentIndex. The picked label text is
        // handed to pick, which maps it back to an enum by string comparison.
        QObject::connect(list, &QComboBox::activated, list, [target, list, pick](int index) {
            const std::string label = from_qt(list->itemText(index));
            target->change([&](Settings& s) { pick(s, label); });
        });
        view->refreshers_.push_back([target, list, shown] {
            // A value missing from the choices gives findData -1, and index -1 leaves the list
            // with no current item.
            list->setCurrentIndex(list->findData(shown(target->app_.description.current_settings)));
        });
        column->addWidget(list, 0, Qt::AlignLeft);
        return list;
    }
};

SettingsView::SettingsView(const App& app, Post post, QWidget* parent)
    : QWidget(parent), app_(app), post_(std::move(post)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* sidebar = new StyledBox(style::PANEL, this);
    sidebar->setFixedWidth(250);
    auto* buttons = new QVBoxLayout(sidebar);
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->setSpacing(4);
    // This order must match SettingsPage and the order of the build_ calls below: the sidebar
    // sends SettingsPage(index), and page() and refresh() index page_columns_ and the stack by
    // that number.
    const char* labels[] = {"General", "Models", "Images", "Animations", "Preview", "Advanced"};
    for (std::size_t index = 0; index < std::size(labels); ++index) {
        auto* button = new QPushButton(labels[index], sidebar);
        button->setFixedHeight(48);
        const auto page = SettingsPage(index);
        connect(button, &QPushButton::clicked, this,
                [this, page] { post_settings(settings_message::SelectPage{page}); });
        buttons->addWidget(button);
        sidebar_.push_back(button);
    }
    buttons->addStretch(1);
    row->addWidget(sidebar);

    auto* area = new StyledBox(style::PANEL, this);
    auto* area_layout = new QVBoxLayout(area);
    area_layout->setContentsMargins(16, 16, 16, 16);
    pages_ = new QStackedWidget(area);
    area_layout->addWidget(pages_);
    row->addWidget(area, 1);

    build_general();
    build_models();
    build_images();
    build_animations();
    build_preview();
    build_advanced();
    // The closing stretch on each column keeps its controls packed at the top of the page.
    for (auto* page : page_columns_) page->column->addStretch(1);
    refresh();
}

// Indexes page_columns_ by the enum, relying on the pages being built in enum order.
QWidget& SettingsView::page(SettingsPage page) const { return *page_columns_[std::size_t(page)]->widget; }

void SettingsView::post_settings(SettingsMessage message) {
    post_(message::MainWindow{main_window::Settings{std::move(message)}});
}

// Posts a complete Settings value, not a delta. Ticking "OBJ", for instance, posts the current
// settings with that bit set and every other field as it was.
void SettingsView::change(const std::function<void(Settings&)>& edit) {
    Settings settings = app_.description.current_settings;
    edit(settings);
    post_settings(settings_message::Changed{std::move(settings)});
}

// The page is made inside a borderless, resizable scroll area whose page widget carries the header
// text as its object name. The Page struct is heap-allocated and is deleted when the view is
// destroyed.
SettingsView::Page& SettingsView::add_page(const char* header) {
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(scrollbar_sheet());
    auto* page = new Page;
    page->view = this;
    page->widget = new QWidget(scroll);
    page->widget->setObjectName(header);
    page->column = new QVBoxLayout(page->widget);
    page->column->setContentsMargins(0, 0, 0, 0);
    page->column->setSpacing(8);
    page->column->addWidget(text(header, 24, to_qt(style::WHITE), page->widget));
    page->column->addSpacing(2);
    scroll->setWidget(page->widget);
    // A scroll area fills its viewport and its page with the window's darker colour; the panel
    // behind shows through instead.
    scroll->viewport()->setAutoFillBackground(false);
    page->widget->setAutoFillBackground(false);
    pages_->addWidget(scroll);
    page_columns_.push_back(page);
    // Pages live as long as the view; the widgets own their controls.
    connect(this, &QObject::destroyed, [page] { delete page; });
    return *page;
}

void SettingsView::build_general() {
    Page& page = add_page("General Settings");
    page.sub_heading("Choose what asset types to load and display:");
    for (const BitBox& kind : LOAD_KINDS) {
        const std::uint32_t bit = kind.bit;
        // While raw-only is set, each load kind shows unchecked and disabled but keeps its stored
        // bit. With LOAD_MODELS and RAW_FILES_ONLY both set, "Load Models" shows unchecked;
        // clearing raw-only shows it checked again.
        page.checkbox(
            kind.label, [bit](const Settings& s) { return (s.load_settings & bit) != 0 && !raw_only(s); },
            [](const Settings& s) { return !raw_only(s); },
            [bit](Settings& s, bool on) { set_bit(s.load_settings, bit, on); });
    }
    // The box reads as checked when any bit of ANY_RAW_FILES is set, but clicking sets or clears
    // only LOAD_RAW_FILES.
    auto* raw = page.checkbox(
        "Load Raw Files", [](const Settings& s) { return (s.load_settings & ANY_RAW_FILES) != 0; },
        [](const Settings& s) { return !raw_only(s); },
        [](Settings& s, bool on) { set_bit(s.load_settings, LOAD_RAW_FILES, on); });
    raw->setToolTip("Loads all files that are exportable as-is");
    auto* note = text("(Treat all assets as raw files is enabled)", 0, AMBER, page.widget);
    page.column->addWidget(note);
    // The note appears only while raw-only is set, explaining why the boxes above are greyed out.
    refreshers_.push_back([this, note] { note->setVisible(raw_only(app_.description.current_settings)); });
    page.rule();

    page.sub_heading("Customize the exported files directory:");
    auto* folder_row = new QHBoxLayout();
    folder_row->setSpacing(4);
    auto* folder = new QLineEdit(page.widget);
    folder->setFixedWidth(475);
    folder->setPlaceholderText("Exported files directory");
    folder->setStyleSheet(search_input_sheet(ReadOnlyLook::Active));
    folder->setReadOnly(true);  // changed only through "Browse"
    folder_row->addWidget(folder, 0, Qt::AlignTop);
    // With no chosen directory, the field shows default_output_directory(). The text is replaced
    // only when it differs.
    refreshers_.push_back([this, folder] {
        const auto& chosen = app_.description.current_settings.output_directory;
        const QString shown = path_to_qt(chosen.value_or(default_output_directory()));
        if (folder->text() != shown) folder->setText(shown);
    });
    // The message is captured by value, so each click posts a fresh copy of it.
    auto button = [&](const char* caption, SettingsMessage message, QLayout* into) {
        auto* pressed = new QPushButton(caption, page.widget);
        pressed->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
        connect(pressed, &QPushButton::clicked, this, [this, message] { post_settings(message); });
        into->addWidget(pressed);
        return pressed;
    };
    button("Browse", settings_message::BrowseOutputDirectory{}, folder_row);
    button("Open", settings_message::OpenOutputDirectory{}, folder_row);
    folder_row->addStretch(1);
    page.column->addLayout(folder_row);
    page.rule();

    page.sub_heading("Choose whether or not to automatically scale assets (Recommended):");
    page.flag_box("Automatically scale assets", &Settings::auto_scale);
    page.column->addSpacing(2);
    auto* scale_line = text("Set a custom asset scale factor:", 18, SUB_HEADING, page.widget);
    page.column->addWidget(scale_line);
    page.column->addSpacing(0);
    // The heading greys out while automatic scaling is off, matching the disabled controls under
    // it.
    refreshers_.push_back([this, scale_line] {
        set_colour(*scale_line, app_.description.current_settings.auto_scale ? SUB_HEADING : DARK_GREY);
    });

    auto* scale_row = new QHBoxLayout();
    scale_row->setSpacing(8);
    // Enabled only while auto scale is on. Ticking it stores a scale of 1.0, and unticking clears
    // the custom scale.
    auto* custom = page.checkbox(
        "Custom scale:", [](const Settings& s) { return s.custom_scale.has_value(); },
        [](const Settings& s) { return s.auto_scale; },
        [](Settings& s, bool on) { s.custom_scale = on ? std::optional(1.0f) : std::nullopt; }, page.widget);
    scale_row->addWidget(custom, 0, Qt::AlignVCenter);
    auto* field = new QLineEdit(page.widget);
    field->setFixedWidth(120);
    field->setStyleSheet(search_input_sheet());
    // Posts the raw typed text on every edit; only the Apply button posts ApplyCustomScale.
    connect(field, &QLineEdit::textEdited, this,
            [this](const QString& typed) { post_settings(settings_message::CustomScaleInput{from_qt(typed)}); });
    scale_row->addWidget(field, 0, Qt::AlignVCenter);
    auto* apply = button("Apply", settings_message::ApplyCustomScale{}, scale_row);
    scale_row->addStretch(1);
    page.column->addLayout(scale_row);
    // The field shows the pending typed text first, then the stored scale as formatted by
    // custom_scale_text, and "1.0" when neither is set. The field and Apply are editable only when
    // auto scale and a custom scale are both on.
    refreshers_.push_back([this, field, apply] {
        const Settings& settings = app_.description.current_settings;
        const bool editable = settings.auto_scale && settings.custom_scale.has_value();
        const auto& pending = app_.settings_view.pending_custom_scale;
        const std::string shown = pending                 ? *pending
                                  : settings.custom_scale ? custom_scale_text(*settings.custom_scale)
                                                          : "1.0";
        if (from_qt(field->text()) != shown) field->setText(to_qt(shown));
        field->setEnabled(editable);
        apply->setEnabled(editable);
    });
}

void SettingsView::build_models() {
    Page& page = add_page("Model Settings");
    page.sub_heading("Choose what model file types to export to:");
    for (const BitBox& format : MODEL_FORMATS) page.bit_box(format.label, &Settings::model_settings, format.bit);
    page.rule();
    page.sub_heading("Choose where to export materials with models:");
    page.pick_list(
        MATERIAL_CHOICES, [](const Settings& s) { return int(s.model_material_processing); },
        [](Settings& s, std::string_view label) {
            // Any label other than the two folder choices, "Skip" included, stores Skip.
            s.model_material_processing = label == "In Materials Folder" ? ModelMaterialProcessing::InMaterialFolder
                                          : label == "In Models Folder"  ? ModelMaterialProcessing::InModelFolder
                                                                         : ModelMaterialProcessing::Skip;
        });
}

void SettingsView::build_images() {
    Page& page = add_page("Image Settings");
    page.sub_heading("Choose what image file type to export to:");
    page.pick_list(
        IMAGE_TYPE_CHOICES,
        [](const Settings& s) {
            // The list has no PVR entry, so Pvr shows as the DDS row.
            return int(s.image_file_type == ImageFileType::Pvr ? ImageFileType::Dds : s.image_file_type);
        },
        [](Settings& s, std::string_view label) {
            // Any label other than PNG, TIFF and TGA stores Dds.
            s.image_file_type = label == "PNG"    ? ImageFileType::Png
                                : label == "TIFF" ? ImageFileType::Tiff
                                : label == "TGA"  ? ImageFileType::Tga
                                                  : ImageFileType::Dds;
        });
    page.column->addSpacing(2);
    auto* hint = text("", 0, GREEN, page.widget);
    page.column->addWidget(hint);
    // Reads the stored type on each refresh, so the caption and its colour follow the setting
    // rather than the list's row.
    refreshers_.push_back([this, hint] {
        const auto [caption, colour] = image_hint(app_.description.current_settings.image_file_type);
        hint->setText(caption);
        set_colour(*hint, colour);
    });
    page.rule();
    page.sub_heading("Choose a normal map conversion method:");
    page.pick_list(
        NORMAL_MAP_CHOICES, [](const Settings& s) { return int(s.image_normal_map_processing); },
        [](Settings& s, std::string_view label) {
            // Any label other than DirectX and OpenGL stores None.
            s.image_normal_map_processing = label == "DirectX"  ? ImageNormalMapProcessing::DirectX
                                            : label == "OpenGL" ? ImageNormalMapProcessing::OpenGl
                                                                : ImageNormalMapProcessing::None;
        });
}

void SettingsView::build_animations() {
    Page& page = add_page("Animation Settings");
    page.sub_heading("Choose what animation file types to export to:");
    // A single checkbox toggling one bit of anim_settings.
    page.bit_box("Kelp", &Settings::anim_settings, 0x2);
}

void SettingsView::build_preview() {
    Page& page = add_page("Preview Settings");
    page.sub_heading("Change the preview control scheme:");
    page.pick_list(
        CONTROL_CHOICES, [](const Settings& s) { return int(s.preview_controls); },
        [](Settings& s, std::string_view label) {
            // Any label other than "Blender" stores Maya.
            s.preview_controls = label == "Blender" ? PreviewControls::Blender : PreviewControls::Maya;
        });
    page.rule();
    page.sub_heading("Choose whether or not to open preview in a separate window:");
    page.flag_box("Separate window", &Settings::preview_window);
    page.rule();
    page.sub_heading("Choose whether or not to show the preview controls overlay:");
    page.flag_box("Show controls overlay", &Settings::preview_overlay);
    page.rule();
    page.sub_heading("Set the preview far clip distance (May impact performance):");

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The slider counts steps of 10,000, so every position is a value the setting may hold.
    auto* slider = new QSlider(Qt::Horizontal, page.widget);
    slider->setObjectName("far_clip");
    // The range is 1 to 100, and both arrow and page steps move one position, or 10,000.
    slider->setRange(int(FAR_CLIP_MIN / FAR_CLIP_STEP), int(FAR_CLIP_MAX / FAR_CLIP_STEP));
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setFixedSize(400, 22);
    slider->setStyleSheet(slider_sheet());
    auto* value = text("", 0, SUB_HEADING, page.widget);
    value->setFixedWidth(100);
    // Posts on every position the user drags through. A position of 37, for example, stores
    // 370,000.
    connect(slider, &QSlider::valueChanged, this,
            [this](int steps) { change([steps](Settings& s) { s.far_clip = std::uint32_t(steps) * FAR_CLIP_STEP; }); });
    refreshers_.push_back([this, slider, value] {
        // The stored value is clamped before it is shown. A stored 5,000 shows as 10,000 with the
        // slider at 1, while a stored 255,000 shows as 255000 with the slider at position 25 after
        // integer division.
        const std::uint32_t shown = std::clamp(app_.description.current_settings.far_clip, FAR_CLIP_MIN, FAR_CLIP_MAX);
        // Blocks valueChanged while the refresher moves the slider, since that signal, unlike
        // clicked, would otherwise post the value back as a change.
        const QSignalBlocker quiet(slider);
        slider->setValue(int(shown / FAR_CLIP_STEP));
        value->setText(QString::number(shown));
    });
    row->addWidget(slider, 0, Qt::AlignTop);
    row->addWidget(value, 0, Qt::AlignTop);
    row->addStretch(1);
    page.column->addLayout(row);
}

void SettingsView::build_advanced() {
    Page& page = add_page("Advanced Settings");
    page.sub_heading("Choose whether or not to treat all assets as raw files:");
    // Toggles RAW_FILES_ONLY in load_settings, the bit the general page's load boxes and note
    // react to.
    auto* raw = page.bit_box("Treat all assets as raw files", &Settings::load_settings, RAW_FILES_ONLY);
    raw->setToolTip("Disables conversion of all supported asset types");
    page.rule();
    page.sub_heading("Troubleshooting options:");
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* reset = new QPushButton("Reset Settings", page.widget);
    reset->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
    // Posts a default-constructed Settings as the new settings; the pending custom-scale text is
    // not part of the message.
    connect(reset, &QPushButton::clicked, this, [this] { post_settings(settings_message::Changed{Settings{}}); });
    auto* config = new QPushButton("Open Config Folder", page.widget);
    config->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
    connect(config, &QPushButton::clicked, this, [this] { post_settings(settings_message::OpenConfigDirectory{}); });
    row->addWidget(reset);
    row->addWidget(config);
    row->addStretch(1);
    page.column->addLayout(row);
}

void SettingsView::refresh() {
    // The page index comes from the App's settings-view state, not from the last sidebar click; a
    // click only posts SelectPage.
    const auto shown = std::size_t(app_.settings_view.page);
    pages_->setCurrentIndex(int(shown));
    for (std::size_t index = 0; index < sidebar_.size(); ++index) {
        const bool active = index == shown;
        // Every sidebar button is restyled on each refresh, and only the shown page's button is
        // marked active.
        sidebar_[index]->setStyleSheet(
            button_sheet([active](style::Status status) { return style::tab_button(active, status); }));
    }
    for (const auto& refresh_control : refreshers_) refresh_control();
}

}  // namespace quarn::ui
