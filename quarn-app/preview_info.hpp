// What the preview pane writes about its preview: the information panel over the viewport, the
// information line under the Text and Binary tabs, and which tab buttons can be used.
#pragma once

#include <string>
#include <vector>

#include "quarn-app/preview.hpp"

namespace quarn {

struct PreviewInfoRow {
    std::string label;
    std::string value;
    friend bool operator==(const PreviewInfoRow&, const PreviewInfoRow&) = default;
};

// The panel over the viewport: the status of a failed preview (and its cause, when known) or of an
// unsupported one, else the shown content's name and sizes (an image's size and zoom, an image
// set's position and the shown image's usage and size, a model's meshes, vertices, triangles and
// bones).
std::vector<PreviewInfoRow> preview_info(const Preview& preview);

// The line under the Text and Binary tabs: "Name: ..." and, on the right, the error state, the
// byte count or the line count.
struct PreviewInfoLine {
    std::string name;
    std::string detail;
    friend bool operator==(const PreviewInfoLine&, const PreviewInfoLine&) = default;
};
PreviewInfoLine preview_info_line(const Preview& preview);

// The viewport tab serves everything but raw bytes; Text and Binary serve raw bytes.
bool preview_tab_enabled(const Preview& preview, PreviewTab tab);

}  // namespace quarn
