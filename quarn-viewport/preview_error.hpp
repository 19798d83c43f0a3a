// PreviewError: why the preview cannot show an image or a model. Only NotSupported means there is
// nothing the preview can show for it; the others count as a failed load.
#pragma once

#include <cstdint>
#include <expected>

namespace quarn {

enum class PreviewError : std::uint8_t {
    NotSupported,   // a format the GPU cannot sample, or an image beyond the device's limits
    NoImageData,    // no frame, or a frame shorter than its top level
    DefaultAlbedo,  // the grey stand-in texture could not be made
    Allocation,     // memory for the GPU objects or the repacked vertices could not be had
};

template <class T>
using PreviewResult = std::expected<T, PreviewError>;

}  // namespace quarn
