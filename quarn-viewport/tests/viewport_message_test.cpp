// The drag tables of the two mouse schemes, the grid and the read-back un-padding, without a GPU.
#include "quarn-viewport/viewport_message.hpp"

#include <gtest/gtest.h>

#include "quarn-viewport/grid.hpp"

namespace quarn {
namespace {

// Each row pairs a scheme, a button and modifier bits with the action drag_action must return. The
// failure message prints the scheme, the button (-1 for none) and the modifiers as integers, so a
// failing row can be found in the table.
TEST(DragAction, EachSchemePicksItsAction) {
    using A = DragAction;
    using B = MouseButton;
    constexpr std::uint8_t none = 0;
    struct Case {
        PreviewControls controls;
        std::optional<MouseButton> button;
        std::uint8_t modifiers;
        DragAction action;
    };
    // The Maya rows show that Alt or Ctrl alone is enough, that an added Shift does not stop a
    // pan, and that Shift alone is ignored. The Blender rows show that Shift wins over Alt and
    // Ctrl and that any button but the middle one is ignored. A missing button is ignored under
    // both schemes.
    const Case cases[] = {
        {PreviewControls::Maya, B::Left, ALT, A::Orbit},
        {PreviewControls::Maya, B::Left, CTRL, A::Orbit},
        {PreviewControls::Maya, B::Right, ALT, A::Dolly},
        {PreviewControls::Maya, B::Middle, CTRL | SHIFT, A::Pan},
        {PreviewControls::Maya, B::Left, none, A::Ignored},
        {PreviewControls::Maya, B::Middle, SHIFT, A::Ignored},
        {PreviewControls::Maya, std::nullopt, ALT, A::Ignored},
        {PreviewControls::Blender, B::Middle, none, A::Orbit},
        {PreviewControls::Blender, B::Middle, ALT, A::Dolly},
        {PreviewControls::Blender, B::Middle, CTRL, A::Dolly},
        {PreviewControls::Blender, B::Middle, SHIFT, A::Pan},
        {PreviewControls::Blender, B::Middle, SHIFT | CTRL | ALT, A::Pan},
        {PreviewControls::Blender, B::Left, ALT, A::Ignored},
        {PreviewControls::Blender, B::Right, none, A::Ignored},
        {PreviewControls::Blender, std::nullopt, none, A::Ignored},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drag_action(c.controls, c.button, c.modifiers), c.action)
            << int(c.controls) << " " << (c.button ? int(*c.button) : -1) << " " << int(c.modifiers);
    }
}

// Each step adds two lines: vertices 0 and 1 run along Z at x = -120, and vertices 2 and 3 run
// along X at z = -120. There are 61 steps of 4 vertices, so 244 in all. Vertex 243 ends the last
// step's X line at z = 120, which makes the spacing 240 / 60 = 4 units.
TEST(Grid, SixtyOneStepsOfTwoLinesWithBlueAxes) {
    const auto vertices = grid_vertices();
    EXPECT_EQ(vertices[0].position, (Vector3{-120.0f, 0.0f, 120.0f}));
    EXPECT_EQ(vertices[1].position, (Vector3{-120.0f, 0.0f, -120.0f}));
    EXPECT_EQ(vertices[2].position, (Vector3{120.0f, 0.0f, -120.0f}));
    EXPECT_EQ(vertices[3].position, (Vector3{-120.0f, 0.0f, -120.0f}));
    EXPECT_EQ(vertices[243].position, (Vector3{-120.0f, 0.0f, 120.0f}));
    int blue = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // Step 30 is the middle one, at offset 0, so vertices 120 to 123 are the two lines through
        // the origin. Every other vertex must be the grey 0.7.
        const bool axis = i / 4 == 30;
        EXPECT_EQ(vertices[i].color, axis ? AXIS_BLUE : (Vector3{0.7f, 0.7f, 0.7f})) << i;
        blue += axis;
        EXPECT_EQ(vertices[i].position.y, 0.0f);
    }
    EXPECT_EQ(blue, 4);
}

TEST(ViewportFrame, RowsArePaddedTo256BytesAndUnpadded) {
    // 64 pixels take exactly 256 bytes; 65 pixels take 260 bytes, which round up to 512.
    EXPECT_EQ(padded_row_bytes(1), 256u);
    EXPECT_EQ(padded_row_bytes(64), 256u);
    EXPECT_EQ(padded_row_bytes(65), 512u);
    // Two rows of 65 pixels in 512-byte rows: 260 bytes each are kept.
    std::vector<std::uint8_t> mapped(1024);
    // Each byte holds the index of its 256-byte block. Row 0 is then bytes 0..511 (values 0 and 1)
    // and row 1 is bytes 512..1023 (values 2 and 3), so pixels[260] comes from mapped[512] and
    // pixels[519] from mapped[771].
    for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = static_cast<std::uint8_t>(i / 256);
    const ViewportFrame frame = unpad_frame(mapped, 65, 2);
    ASSERT_EQ(frame.pixels.size(), 520u);
    EXPECT_EQ(frame.pixels[0], 0);
    EXPECT_EQ(frame.pixels[259], 1);
    EXPECT_EQ(frame.pixels[260], 2);
    EXPECT_EQ(frame.pixels[519], 3);
    // At width 64 no padding is needed, so the single-copy path must return the first 512 bytes
    // unchanged.
    const ViewportFrame exact = unpad_frame(std::span(mapped).first(512), 64, 2);
    EXPECT_EQ(exact.pixels, std::vector<std::uint8_t>(mapped.begin(), mapped.begin() + 512));
}

}  // namespace
}  // namespace quarn
