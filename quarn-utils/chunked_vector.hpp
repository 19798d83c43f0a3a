// ChunkedVector: a growable sequence kept in fixed-size chunks. Growing never moves what is
// stored, so a table of a million records grows without holding a second copy of itself, and the
// room of a chunk not yet used is never written (its pages cost no memory until they are).
// Elements stay at their address until they are removed.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quarn {

template <class T, std::size_t ChunkBits = 12>
class ChunkedVector {
public:
    static constexpr std::size_t CHUNK_SIZE = std::size_t{1} << ChunkBits;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using Owner = std::conditional_t<Const, const ChunkedVector, ChunkedVector>;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t index) : owner_(owner), index_(index) {}
        operator Iterator<true>() const { return {owner_, index_}; }

        reference operator*() const { return (*owner_)[index_]; }
        pointer operator->() const { return &(*owner_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++index_;
            return before;
        }
        std::size_t index() const { return index_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        Owner* owner_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ChunkedVector() = default;
    ChunkedVector(const ChunkedVector& other) {
        for (const T& item : other) emplace_back(item);
    }
    ChunkedVector(ChunkedVector&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    ChunkedVector& operator=(ChunkedVector other) noexcept {
        swap(other);
        return *this;
    }
    ~ChunkedVector() { clear(); }

    void swap(ChunkedVector& other) noexcept {
        chunks_.swap(other.chunks_);
        std::swap(size_, other.size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i) { return chunks_[i >> ChunkBits].get()[i & (CHUNK_SIZE - 1)]; }
    const T& operator[](std::size_t i) const { return chunks_[i >> ChunkBits].get()[i & (CHUNK_SIZE - 1)]; }
    T& back() { return (*this)[size_ - 1]; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == chunks_.size() * CHUNK_SIZE) {
            chunks_.emplace_back(std::allocator<T>().allocate(CHUNK_SIZE));
        }
        T* slot = &(*this)[size_];
        std::construct_at(slot, std::forward<Args>(args)...);
        ++size_;
        return *slot;
    }

    // Room for `count` elements past the end, not yet constructed: the caller constructs them in
    // place at raw_slot(i), from any threads, then counts them in with adopt_constructed.
    void make_room(std::size_t count) {
        while (chunks_.size() * CHUNK_SIZE < size_ + count) {
            chunks_.emplace_back(std::allocator<T>().allocate(CHUNK_SIZE));
        }
    }
    T* raw_slot(std::size_t i) { return chunks_[i >> ChunkBits].get() + (i & (CHUNK_SIZE - 1)); }
    // The `count` slots past the end now hold constructed elements.
    void adopt_constructed(std::size_t count) { size_ += count; }

    // Removes the elements from `count` on, and gives back the chunks no longer used.
    void truncate(std::size_t count) {
        while (size_ > count) {
            std::destroy_at(&back());
            --size_;
        }
        chunks_.resize((size_ + CHUNK_SIZE - 1) >> ChunkBits);
    }
    void clear() { truncate(0); }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    struct FreeChunk {
        void operator()(T* chunk) const { std::allocator<T>().deallocate(chunk, CHUNK_SIZE); }
    };

    std::vector<std::unique_ptr<T, FreeChunk>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace quarn
