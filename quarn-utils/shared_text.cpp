/*
 * Implements SharedText's sharing: each non-empty text owns a heap Block with an atomic count.
 * Copies and substr raise the count, and release lowers it, deleting the block when the last
 * holder goes. An empty text keeps a null block, and data() then points to a literal "".
 */
#include "quarn-utils/shared_text.hpp"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace quarn {

// The count and the characters; a pool read from a file is adopted whole, never copied.
struct SharedText::Block {
    std::atomic<std::size_t> count;
    std::string text;
};

SharedText::SharedText(std::string_view text) : SharedText(std::string(text)) {}

SharedText::SharedText(std::string&& text) {
    // An empty string leaves block_ null, so the empty text allocates nothing; the size check
    // comes before any allocation.
    if (text.empty()) return;
    if (text.size() > MAX_SIZE) throw std::length_error("SharedText: text too long");
    block_ = new Block{1, std::move(text)};
    size_ = static_cast<std::uint32_t>(block_->text.size());
}

SharedText::SharedText(const SharedText& other) noexcept
    : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    // A relaxed increment is enough: the text being copied already holds a reference that keeps
    // the block alive.
    if (block_ != nullptr) block_->count.fetch_add(1, std::memory_order_relaxed);
}

SharedText::SharedText(SharedText&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)) {}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
    // Copying first raises the count before the move releases the old block, so "a = a" never
    // frees the block it still needs.
    SharedText copy(other);
    return *this = std::move(copy);
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
    if (this != &other) {
        release();
        block_ = std::exchange(other.block_, nullptr);
        offset_ = std::exchange(other.offset_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SharedText::~SharedText() { release(); }

void SharedText::release() noexcept {
    // fetch_sub returning 1 means this was the last holder; acq_rel makes every other holder's use
    // visible before the delete.
    if (block_ != nullptr && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete block_;
    }
    block_ = nullptr;
}

SharedText SharedText::substr(std::size_t offset, std::size_t size) const noexcept {
    // With size_ 10, substr(8, 5) gives offset 8 and size 2; substr(12, 1) gives an empty text
    // that shares no block.
    offset = std::min<std::size_t>(offset, size_);
    size = std::min<std::size_t>(size, size_ - offset);
    if (size == 0) return {};
    SharedText part(*this);
    part.offset_ = static_cast<std::uint32_t>(offset_ + offset);
    part.size_ = static_cast<std::uint32_t>(size);
    return part;
}

const char* SharedText::data() const noexcept { return block_ != nullptr ? block_->text.data() + offset_ : ""; }

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace quarn
