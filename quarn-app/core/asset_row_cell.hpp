// AssetRowCell: one cell of an asset-list row as the shell draws it. The game side fills the
// cells (name, kind, status, information) and picks the colours; the shell only paints them.
#pragma once

#include <optional>
#include <string>

namespace quarn {

// A colour of four components, each from 0 to 1.
struct CellColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 1.0f;

    friend bool operator==(const CellColour&, const CellColour&) = default;
};

struct AssetRowCell {
    std::string text;
    std::optional<CellColour> colour;  // none: the list's default text colour

    friend bool operator==(const AssetRowCell&, const AssetRowCell&) = default;
};

}  // namespace quarn
