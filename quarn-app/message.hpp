// Message: one value per background event, carried to the user-interface thread over the
// controller channel. Alternatives join as the jobs that send them arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn-app/channel.hpp"
#include "quarn-model/model.hpp"
#include "quarn-texture/image.hpp"

namespace quarn {

// What one preview request delivers. `title` is the last path component of the asset's display
// name.
namespace preview {

struct None {};    // nothing to show: a placeholder, an unsupported asset, a kind without preview
struct Failed {};  // reading the asset failed; the error itself is not shown

struct Bytes {  // a raw file, or any asset when its bytes were asked for
    std::string title;
    std::vector<std::uint8_t> data;
};

struct Image {
    std::string title;
    quarn::Image image;
};

struct Model {
    std::string title;
    quarn::Model model;
    std::vector<std::optional<quarn::Image>> images;  // one per material, in material order
};

struct ImageSet {  // a material's images and colour swatches, each with its texture usage
    std::string title;
    std::vector<std::pair<std::uint32_t, quarn::Image>> images;
};

}  // namespace preview

using PreviewContent =
    std::variant<preview::None, preview::Failed, preview::Bytes, preview::Image, preview::Model,
                 preview::ImageSet>;

// The answer to one preview request; the shell drops it unless `request_number` is the request
// it is waiting for.
struct PreviewReady {
    PreviewContent content;
    std::uint64_t request_number = 0;
};

using Message = std::variant<PreviewReady>;

using MessageSender = Sender<Message>;

}  // namespace quarn
