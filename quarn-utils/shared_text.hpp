// SharedText: an immutable text that copies share. One reference-counted block holds the
// characters; a SharedText views a part of it, so the names of a whole archive can live in one
// pool that hundreds of thousands of records point into at 16 bytes each, without an allocation
// of their own. The empty text allocates nothing.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quarn {

class SharedText {
public:
    // The largest text one allocation holds: offsets and sizes are 32 bits.
    static constexpr std::size_t MAX_SIZE = UINT32_MAX;

    SharedText() noexcept = default;
    // Copies `text` into an allocation of its own. Throws std::length_error above MAX_SIZE: whoever
    // builds a text from untrusted data checks its size first.
    SharedText(std::string_view text);
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    // Takes the string's characters without copying them.
    SharedText(std::string&& text);

    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept;
    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    ~SharedText();

    // The `size` characters from `offset`, sharing this text's allocation; both are clamped to
    // this text as std::string_view::substr would (without throwing).
    SharedText substr(std::size_t offset, std::size_t size) const noexcept;

    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    // Never null; not NUL-terminated.
    const char* data() const noexcept;
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
    friend bool operator==(const SharedText& text, const Text& other) { return text.view() == std::string_view(other); }
    template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
    friend std::strong_ordering operator<=>(const SharedText& text, const Text& other) {
        return text.view() <=> std::string_view(other);
    }

private:
    struct Block;

    void release() noexcept;

    Block* block_ = nullptr;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace quarn

template <>
struct fmt::formatter<quarn::SharedText> : fmt::formatter<std::string_view> {
    auto format(const quarn::SharedText& text, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(text.view(), context);
    }
};
