/*
 * Computes the status-dependent widget styles as plain values built from the shared colour
 * constants. Each function maps a status, and for some a shown or selected flag, to a Box or a
 * widget struct; nothing is cached, so a result depends only on the arguments.
 */
#include "quarn-app/shell_styles.hpp"

namespace quarn::style {

namespace {

// The border colour of the shell's bordered buttons in each status but disabled.
Colour status_blue(Status status) {
    // Disabled also falls under default here, so shell_button handles Disabled before calling
    // this.
    switch (status) {
        case Status::Hovered: return LIGHT_BLUE;
        case Status::Pressed: return DARK_BLUE;
        default: return BLUE;
    }
}

bool hovered_or_pressed(Status status) { return status == Status::Hovered || status == Status::Pressed; }

}  // namespace

Box shell_button(Status status) {
    if (status == Status::Disabled) {
        return {GREY_172, {}, {FAINT_BLUE, 1, Corners::all(4)}};
    }
    return {WHITE, SHADE, {status_blue(status), 1, Corners::all(4)}};
}

Box page_button(bool page_shown, Status status) {
    // A shown page stays solid blue whatever its status, while a hidden one gets blue at 10%
    // opacity when hovered or pressed.
    Colour background = page_shown ? BLUE : SHADE;
    if (hovered_or_pressed(status)) {
        background = page_shown ? BLUE : with_alpha(BLUE, 0.1f);
    }
    return {WHITE, background, {TRANSPARENT, 1, Corners::all(2)}};
}

Box tab_button(bool page_shown, Status status) {
    const Colour background = page_shown ? GREY_160 : GREY_113;
    // Hover or press wins over the shown state, so a pressed shown tab gets a dark blue border
    // instead of blue.
    const Colour border = hovered_or_pressed(status) ? status_blue(status) : page_shown ? BLUE : GREY_113;
    return {WHITE, background, {border, 1, Corners::all(4)}};
}

Box link_button(Status status) { return {hovered_or_pressed(status) ? PALE_BLUE : BLUE, {}, {}}; }

Box pane_tab(bool tab_shown, Status status) {
    // Square top corners and bottom corners rounded to radius 8.
    const Corners corners = Corners::top_bottom(0, 8);
    if (hovered_or_pressed(status)) {
        return {tab_shown ? WHITE : LIGHT_GREY, GREY_113, {tab_shown ? GREY_113 : GREY_067, 1, corners}};
    }
    if (tab_shown) {
        return {WHITE, GREY_113, {GREY_113, 1, corners}};
    }
    // An unshown, idle tab has no background and a transparent border, so only its grey text
    // shows.
    return {MID_GREY, {}, {TRANSPARENT, 1, corners}};
}

Box icon_button(Status status) { return {hovered_or_pressed(status) ? WHITE : MID_GREY, {}, {}}; }

Box row_button(Colour row, bool selected, Status status) {
    // A selected row ignores hover. Otherwise the border matches the row colour, so only the
    // background shows.
    if (hovered_or_pressed(status) && !selected) {
        return {WHITE, with_alpha(DARK_BLUE, 0.5f), {with_alpha(LIGHT_BLUE, 0.75f), 1, Corners::all(4)}};
    }
    return {WHITE, row, {row, 1, Corners::all(4)}};
}

TextInput search_input(InputStatus status) {
    switch (status) {
        case InputStatus::Disabled: return {SHADE, {FAINT_BLUE, 1, Corners::all(4)}, GREY_172, GREY_172, BLUE};
        case InputStatus::Hovered:
        case InputStatus::Focused: return {SHADE, {LIGHT_BLUE, 1, Corners::all(4)}, WHITE, LIGHT_GREY, BLUE};
        // Active leaves the switch and takes the return below, which also covers any value outside
        // the enum.
        case InputStatus::Active: break;
    }
    return {SHADE, {BLUE, 1, Corners::all(4)}, WHITE, LIGHT_GREY, BLUE};
}

Checkbox checkbox(Status status) {
    const Border border{TRANSPARENT, 0, Corners::all(4)};
    switch (status) {
        case Status::Disabled: return {DARK_BLUE, WHITE, border, GREY_172};
        case Status::Hovered: return {LIGHT_BLUE, WHITE, border, WHITE};
        default: return {BLUE, WHITE, border, WHITE};
    }
}

namespace {

// Held beats hovered, so a dragged slider or an open pick list is dark blue even while under the
// pointer.
Colour handle_blue(bool hovered, bool held) { return held ? DARK_BLUE : hovered ? LIGHT_BLUE : BLUE; }

}  // namespace

PickList pick_list(PickListStatus status) {
    const Colour blue = handle_blue(status == PickListStatus::Hovered, status == PickListStatus::Open);
    return {SHADE, WHITE, LIGHT_GREY, blue, {blue, 1, Corners::all(4)}};
}

Slider slider(SliderStatus status) {
    const Colour blue = handle_blue(status == SliderStatus::Hovered, status == SliderStatus::Dragged);
    // In field order: rail width 4, blue before the handle and white after it, rail radius 2,
    // handle width 8 and handle radius 4.
    return {4.0f, BLUE, WHITE, 2.0f, 8.0f, 4.0f, blue, {blue, 1, Corners::all(4)}};
}

}  // namespace quarn::style
