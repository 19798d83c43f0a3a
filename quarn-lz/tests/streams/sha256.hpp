// SHA-256 of a byte string as lowercase hex, to compare decoded streams with published digests
// (the tests and the decoder benchmark).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quarn::lz::testing {

std::string sha256_hex(std::span<const std::uint8_t> data);

}  // namespace quarn::lz::testing
