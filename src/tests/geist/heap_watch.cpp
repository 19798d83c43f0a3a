/*
 * Replaces the global operator new and delete of the test binary, so every plain and nothrow
 * allocation is counted in process-wide atomic totals. allocate adds each block's usable size to
 * held and raises most_held. release subtracts the same usable size, read from the block before it
 * is freed. HeapWatch stores the held total at its construction, resets the peak to it and sets
 * held_limit that far above it, so allocate refuses with std::bad_alloc any request that would
 * pass the limit. The destructor lifts the limit again.
 */
#include "src/tests/geist/heap_watch.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace ombrel::geist_test {
namespace {

constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> held{0};
std::atomic<std::uint64_t> most_held{0};
std::atomic<std::uint64_t> held_limit{NO_LIMIT};

void note_held(std::uint64_t now) {
    std::uint64_t most = most_held.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads most, so the loop ends once most_held is at least
    // now, even when another thread raised it.
    while (now > most && !most_held.compare_exchange_weak(most, now, std::memory_order_relaxed)) {}
}

// Counts usable sizes, which free can tell again (the sanitizers report the size asked for).
void* allocate(std::size_t size) {
    const std::uint64_t wanted = held.load(std::memory_order_relaxed) + size;
    if (wanted > held_limit.load(std::memory_order_relaxed)) {
        // A refused request is still recorded, so peak shows what was asked.
        note_held(wanted);
        throw std::bad_alloc();
    }
    // malloc(0) may return null, so a zero-byte request takes one byte and new still gets a
    // pointer.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const std::uint64_t usable = malloc_usable_size(block);
    // fetch_add returns the old total, so adding usable gives the new one.
    note_held(held.fetch_add(usable, std::memory_order_relaxed) + usable);
    return block;
}

void* allocate_or_null(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    held.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

HeapWatch::HeapWatch(std::uint64_t limit) : start_(held.load()) {
    most_held.store(start_);
    held_limit.store(start_ + limit);
}

HeapWatch::~HeapWatch() { held_limit.store(NO_LIMIT); }

std::uint64_t HeapWatch::peak() const { return most_held.load() - start_; }

std::uint64_t HeapWatch::held_now() const {
    const std::uint64_t now = held.load();
    // Blocks held before the watch and freed during it can bring the total below the start, which
    // reads as 0.
    return now > start_ ? now - start_ : 0;
}

}  // namespace ombrel::geist_test

using ombrel::geist_test::allocate;
using ombrel::geist_test::allocate_or_null;
using ombrel::geist_test::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
