#include "quarn-utils/front_coding.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace quarn {
namespace {

// Lengths are written 7 bits a byte, low bits first; a set top bit says another byte follows.
constexpr unsigned LENGTH_BITS_PER_BYTE = 7;
constexpr std::uint8_t MORE_BYTES = 0x80;

void put_length(std::string& out, std::size_t length) {
    while (length >= MORE_BYTES) {
        out.push_back(static_cast<char>(MORE_BYTES | (length & (MORE_BYTES - 1))));
        length >>= LENGTH_BITS_PER_BYTE;
    }
    out.push_back(static_cast<char>(length));
}

std::size_t take_length(std::string_view& in) {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += LENGTH_BITS_PER_BYTE) {
        assert(!in.empty());
        const auto byte = static_cast<std::uint8_t>(in.front());
        in.remove_prefix(1);
        length |= std::size_t{byte & (MORE_BYTES - 1u)} << shift;
        if ((byte & MORE_BYTES) == 0) return length;
    }
}

}  // namespace

void FrontCodedWriter::add(std::string_view text) {
    const std::size_t shared = static_cast<std::size_t>(std::ranges::mismatch(text, previous_).in1 - text.begin());
    put_length(bytes_, shared);
    put_length(bytes_, text.size() - shared);
    bytes_.append(text.substr(shared));
    previous_.assign(text);
}

std::string FrontCodedWriter::take() {
    std::string block(bytes_);  // a copy is sized to fit; bytes_ keeps its room for the next block
    bytes_.clear();
    previous_.clear();
    return block;
}

std::string_view FrontCodedReader::next() {
    shared_ = take_length(rest_);
    const std::size_t added = take_length(rest_);
    assert(shared_ <= text_.size() && added <= rest_.size());
    text_.resize(shared_);
    text_.append(rest_.substr(0, added));
    rest_.remove_prefix(added);
    return text_;
}

}  // namespace quarn
