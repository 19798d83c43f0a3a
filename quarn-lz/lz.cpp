#include "quarn-lz/lz.hpp"

namespace quarn::lz {

std::string_view to_string(Error error)
{
    switch (error) {
    case Error::truncated: return "compressed stream truncated";
    case Error::bad_header: return "invalid block header";
    case Error::bad_entropy: return "invalid entropy-coded data";
    case Error::bad_command: return "invalid copy command";
    case Error::output_mismatch: return "decoded size differs from raw size";
    }
    return "unknown decompression error";
}

std::expected<std::size_t, Error> decompress(std::span<const std::uint8_t> compressed,
                                             std::span<std::uint8_t> out)
{
    (void)compressed;
    (void)out;
    return std::unexpected(Error::bad_header);
}

}  // namespace quarn::lz
