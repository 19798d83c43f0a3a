// The heap bytes this test binary holds at once, counted by its own global operator new and
// delete (heap_watch.cpp), for tests that bound what an input may cost. Resident memory would not
// tell under the sanitizers, whose quarantine keeps freed memory. Aligned allocations are not
// counted.
#pragma once

#include <cstdint>

namespace ombrel::geist_test {

// Watches the heap from its start to its end, one watch at a time. An allocation that would take
// what is held past `limit` above the start throws std::bad_alloc instead, so a case over the
// limit fails at once rather than taking the machine's memory.
class HeapWatch {
public:
    explicit HeapWatch(std::uint64_t limit);
    ~HeapWatch();
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // The most bytes held at once above the start; for a refused allocation, what it asked for
    // on top of what was held.
    std::uint64_t peak() const;
    // The bytes held now above the start (0 when fewer are held).
    std::uint64_t held_now() const;

private:
    std::uint64_t start_;
};

}  // namespace ombrel::geist_test
