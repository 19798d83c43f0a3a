// The colours every window shares: six palette entries from which the widgets derive their shades.
#pragma once

#include <cstdint>

namespace quarn {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct Palette {
    Rgb background{17, 17, 17};
    Rgb text{255, 255, 255};
    Rgb primary{39, 155, 212};
    Rgb success{18, 102, 79};
    Rgb warning{183, 126, 51};
    Rgb danger{195, 66, 63};
};

inline constexpr Palette THEME{};

}  // namespace quarn
