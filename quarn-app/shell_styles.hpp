// The shell's look: every colour it paints with, the theme every window shares, and the style of
// each kind of widget, chosen by the widget's status. Pure data, so a test reads the looks without
// a window; quarn-app/ui turns them into Qt style sheets, the Qt palette and painting.
#pragma once

#include <cstdint>
#include <optional>

#include "quarn-app/core/asset_row_cell.hpp"

namespace quarn::style {

// The one RGBA colour of the shell, channels from 0 to 1; list cells use it too.
using Colour = CellColour;

constexpr Colour grey(float level, float alpha = 1.0f) { return {level, level, level, alpha}; }
constexpr Colour with_alpha(Colour colour, float alpha) { return {colour.red, colour.green, colour.blue, alpha}; }
// A colour given in 8-bit channels, stored as value / 255.
constexpr Colour rgb8(int red, int green, int blue) { return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f}; }

inline constexpr Colour BLUE{0.152941f, 0.607843f, 0.831373f, 1.0f};
inline constexpr Colour LIGHT_BLUE{0.364706f, 0.705882f, 0.873529f, 1.0f};
inline constexpr Colour DARK_BLUE{0.114706f, 0.455882f, 0.623529f, 1.0f};
inline constexpr Colour FAINT_BLUE = with_alpha(BLUE, 0.3f);
inline constexpr Colour PALE_BLUE{0.407059f, 0.72549f, 0.881961f, 1.0f};
inline constexpr Colour WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Colour LIGHT_GREY = grey(0.75f);
inline constexpr Colour GREY_206 = grey(0.206667f);
inline constexpr Colour GREY_172 = grey(0.172549f);
inline constexpr Colour GREY_160 = grey(0.16f);
inline constexpr Colour GREY_113 = grey(0.113333f);
inline constexpr Colour GREY_090 = grey(0.09f);
inline constexpr Colour GREY_067 = grey(0.0666667f);
inline constexpr Colour MID_GREY = grey(0.5f);
inline constexpr Colour SHADE{0.0f, 0.0f, 0.0f, 0.25f};
inline constexpr Colour TRANSPARENT{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Colour PINK{0.925490f, 0.203922f, 0.792157f, 1.0f};
inline constexpr Colour GOLD{0.831373f, 0.686275f, 0.215686f, 1.0f};
inline constexpr Colour GREEN{0.137255f, 0.807843f, 0.419608f, 1.0f};

// The theme every window shares: it colours what a style leaves unset.
struct Theme {
    Colour background;
    Colour text;
    Colour primary;
    Colour success;
    Colour warning;
    Colour danger;
};
inline constexpr Theme THEME{GREY_067, WHITE, BLUE, rgb8(18, 102, 79), rgb8(183, 126, 51), rgb8(195, 66, 63)};

// Corner radii: top left, top right, bottom right, bottom left.
struct Corners {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;

    static constexpr Corners all(float radius) { return {radius, radius, radius, radius}; }
    static constexpr Corners top_bottom(float top, float bottom) { return {top, top, bottom, bottom}; }
    friend bool operator==(const Corners&, const Corners&) = default;
};

struct Border {
    Colour colour = TRANSPARENT;
    float width = 0.0f;
    Corners radius;

    friend bool operator==(const Border&, const Border&) = default;
};

// The look of a container or button: none where the style leaves the theme's.
struct Box {
    std::optional<Colour> text;
    std::optional<Colour> background;
    Border border;

    friend bool operator==(const Box&, const Box&) = default;
};

enum class Status : std::uint8_t { Active, Hovered, Pressed, Disabled };

// Containers.
inline constexpr Box PANEL{{}, GREY_113, {GREY_160, 1, Corners::all(4)}};
inline constexpr Box WINDOW_BACKGROUND{{}, GREY_067, {}};
inline constexpr Box SPLASH_FRAME{{}, GREY_067, {BLUE, 1, {}}};
inline constexpr Box SPLASH_PANEL{WHITE, GREY_090, {}};
inline constexpr Box TOOLTIP{WHITE, GREY_160, {GREY_206, 1, Corners::all(4)}};
inline constexpr Box TOP_BAR{{}, GREY_113, {GREY_160, 1, Corners::top_bottom(0, 4)}};
inline constexpr Box PAGE_GROUP{{}, {}, {BLUE, 1, Corners::all(4)}};
inline constexpr Box SEPARATOR{{}, with_alpha(WHITE, 0.1f), {}};
inline constexpr Box OVERLAY_BOX{{}, with_alpha(GREY_067, 0.75f), {TRANSPARENT, 0, Corners::all(4)}};
inline constexpr Box LIST_HEADER{{}, GREY_160, {GREY_160, 1, Corners::top_bottom(4, 0)}};
inline constexpr Box LIST_BODY{{}, GREY_113, {}};
inline constexpr Box COLUMN_DIVIDER{{}, GREY_067, {GREY_067, 2, Corners::all(4)}};

// Buttons, by status.
Box shell_button(Status status);
Box page_button(bool page_shown, Status status);
Box tab_button(bool page_shown, Status status);
Box link_button(Status status);
Box pane_tab(bool tab_shown, Status status);
Box icon_button(Status status);
// A row of the asset list in its own colour (blue when selected).
Box row_button(Colour row, bool selected, Status status);

// The colour of an asset-list row: blue when selected, else alternating greys.
constexpr Colour row_colour(std::uint64_t row, bool selected) {
    return selected ? BLUE : row % 2 == 1 ? GREY_090 : GREY_113;
}

// Text inputs: the search box.
struct TextInput {
    Colour background;
    Border border;
    Colour value;
    Colour placeholder;
    Colour selection;
};
enum class InputStatus : std::uint8_t { Active, Hovered, Focused, Disabled };
TextInput search_input(InputStatus status);

struct Checkbox {
    Colour box;
    Colour check;
    Border border;
    Colour label;
};
Checkbox checkbox(Status status);

struct ProgressBar {
    Colour track;
    Colour bar;
    float radius = 0.0f;
};
inline constexpr ProgressBar PROGRESS_BAR{GREY_113, BLUE, 4};

// Every scrolling view: transparent itself; rails and scrollers as below.
struct Scrollbars {
    Colour rail;
    Border rail_border;
    Colour scroller;
    Border scroller_border;
    Border disabled_scroller_border;
    Colour corner;
};
inline constexpr Scrollbars SCROLLABLE{GREY_160,          {GREY_206, 1, Corners::all(2)}, GREY_113,
                                       {GREY_113, 1, {}}, {GREY_160, 1, Corners::all(2)}, GREY_090};

struct PickList {
    Colour background;
    Colour text;
    Colour placeholder;
    Colour handle;
    Border border;
};
enum class PickListStatus : std::uint8_t { Active, Hovered, Open };
PickList pick_list(PickListStatus status);

// The drop-down menu of a pick list.
struct Menu {
    Colour background;
    Border border;
    Colour text;
    Colour selected_text;
    Colour selected_background;
};
inline constexpr Menu MENU{GREY_113, {BLUE, 1, Corners::all(4)}, LIGHT_GREY, WHITE, BLUE};

struct Slider {
    float rail_width = 4.0f;
    Colour rail_before;
    Colour rail_after;
    float rail_radius = 2.0f;
    float handle_width = 8.0f;
    float handle_radius = 4.0f;
    Colour handle;
    Border handle_border;
};
enum class SliderStatus : std::uint8_t { Active, Hovered, Dragged };
Slider slider(SliderStatus status);

inline constexpr Colour RULE = GREY_206;

}  // namespace quarn::style
