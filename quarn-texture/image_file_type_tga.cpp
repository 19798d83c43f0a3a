// TGA: run-length true colour (BGRA 8-bit, plain or sRGB) or run-length grey (R8), rows from the
// top, the stacked picture written straight into the file packet by packet. No image ID, colour
// map, footer or extension area; sides of 65536 and more do not fit the header and are refused.
#include <algorithm>
#include <array>
#include <cstring>

#include "quarn-texture/image_file_writers.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

struct TgaLayout {
    ImageFormat format;
    std::uint8_t image_type;
    std::uint8_t pixel_bytes;
};
constexpr TgaLayout TGA_LAYOUTS[] = {
    {ImageFormat::R8Unorm, 11, 1},        // run-length grey
    {ImageFormat::B8G8R8A8Unorm, 10, 4},  // run-length true colour, bytes B, G, R, A
    {ImageFormat::B8G8R8A8UnormSrgb, 10, 4},
};

constexpr std::size_t HEADER_BYTES = 18;
constexpr std::uint8_t DESCRIPTOR_TOP_DOWN = 0x20;
constexpr std::uint32_t MAX_SIDE = 0xFFFF;
constexpr std::size_t MAX_PACKET_PIXELS = 128;
constexpr std::uint8_t RUN_PACKET = 0x80;

// Packs one row into run and raw packets, none spanning two rows: a run starts once two equal
// pixels meet, and a raw packet may end in two equal neighbours.
template <std::size_t PixelBytes>
class TgaRowEncoder {
public:
    explicit TgaRowEncoder(OutputFile& file) : file_(file) {}

    IoResult<void> encode(const std::uint8_t* row, std::uint32_t width) {
        run_ = true;
        count_ = 0;
        const std::uint8_t* previous = nullptr;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + std::size_t{x} * PixelBytes;
            if (previous != nullptr) {
                const bool same = std::memcmp(pixel, previous, PixelBytes) == 0;
                if (!same && run_ && count_ >= 2) {
                    if (auto written = write_run(previous); !written) return written;
                    count_ = 0;
                }
                if (!same) run_ = false;
                if (same && !run_ && count_ >= 2) {
                    // The last pending pixel starts the run.
                    if (auto written = write_raw(count_ - 1); !written) return written;
                    std::memcpy(pending(0), pending(count_ - 1), PixelBytes);
                    count_ = 1;
                    run_ = true;
                }
            }
            std::memcpy(pending(count_), pixel, PixelBytes);
            ++count_;
            if (count_ == MAX_PACKET_PIXELS) {
                if (auto written = run_ ? write_run(pixel) : write_raw(count_); !written) return written;
                count_ = 0;
                run_ = true;
            }
            previous = pixel;
        }
        if (count_ == 0) return {};
        return run_ ? write_run(previous) : write_raw(count_);
    }

private:
    std::uint8_t* pending(std::size_t index) { return packet_.data() + 1 + index * PixelBytes; }

    IoResult<void> write_run(const std::uint8_t* pixel) {
        std::uint8_t run[1 + PixelBytes];
        run[0] = static_cast<std::uint8_t>(RUN_PACKET | (count_ - 1));
        std::memcpy(run + 1, pixel, PixelBytes);
        return file_.write(std::span<const std::uint8_t>(run, sizeof(run)));
    }

    IoResult<void> write_raw(std::size_t pixels) {
        packet_[0] = static_cast<std::uint8_t>(pixels - 1);
        return file_.write(std::span<const std::uint8_t>(packet_.data(), 1 + pixels * PixelBytes));
    }

    OutputFile& file_;
    bool run_ = true;
    std::size_t count_ = 0;
    // Packet header, then the pending pixels.
    std::array<std::uint8_t, 1 + MAX_PACKET_PIXELS * PixelBytes> packet_{};
};

template <std::size_t PixelBytes>
IoResult<void> write_rows(const Image& image, const StackedPicture& picture, OutputFile& file) {
    TgaRowEncoder<PixelBytes> encoder(file);
    const std::size_t row_bytes = std::size_t{image.width} * PixelBytes;
    for (std::size_t frame = 0; frame < picture.frame_count; ++frame) {
        const std::uint8_t* pixels = image.frames[frame].data();
        for (std::uint32_t y = 0; y < image.height; ++y) {
            if (auto written = encoder.encode(pixels + y * row_bytes, image.width); !written) return written;
        }
    }
    return {};
}

void put_u16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TextureResult<void> write_tga(const Image& image, OutputFile& file) {
    const auto* layout = std::ranges::find(TGA_LAYOUTS, image.format, &TgaLayout::format);
    if (layout == std::end(TGA_LAYOUTS)) {
        return std::unexpected(TextureError::UnsupportedFileFormat{ImageFileType::Tga, image.format});
    }
    const StackedPicture picture = stacked_picture(image);
    if (picture.width > MAX_SIDE || picture.height > MAX_SIDE) {
        return std::unexpected(stacked_dimensions_error(picture));
    }
    if (auto complete = check_stacked_frames(image, picture); !complete) return complete;

    std::uint8_t header[HEADER_BYTES] = {};
    header[2] = layout->image_type;
    put_u16(header + 12, picture.width);
    put_u16(header + 14, static_cast<std::uint32_t>(picture.height));
    header[16] = static_cast<std::uint8_t>(layout->pixel_bytes * 8);
    header[17] = DESCRIPTOR_TOP_DOWN;
    auto written = file.write(std::span<const std::uint8_t>(header, sizeof(header)));
    if (written && picture.width != 0) {
        written = layout->pixel_bytes == 4 ? write_rows<4>(image, picture, file) : write_rows<1>(image, picture, file);
    }
    if (!written) return std::unexpected(TextureError::Io{written.error()});
    return {};
}

}  // namespace quarn
