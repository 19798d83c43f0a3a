// Front coding: a sequence of texts kept as each text's difference from the one before it, the
// length of the prefix the two share and then the rest. Neighbours in a sorted list of paths
// share most of their bytes, so such a list takes a fraction of its size, and reading it back is
// one forward pass over a compact block of memory. Texts are written and read in blocks: each
// block starts afresh, so blocks can be written and read on several threads at once.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// Writes the texts of one block, in order.
class FrontCodedWriter {
public:
    void add(std::string_view text);
    // The block's bytes, sized to fit; the writer then starts an empty block.
    std::string take();

private:
    std::string bytes_;
    std::string previous_;
};

// Reads back the texts of one block that FrontCodedWriter wrote, in the order they were added.
class FrontCodedReader {
public:
    explicit FrontCodedReader(std::string_view block) : rest_(block) {}

    bool done() const { return rest_.empty(); }
    // The next text; valid until the next call. Only while !done().
    std::string_view next();
    // How many leading bytes the last text read shares with the one before it: 0 for the first.
    std::size_t shared() const { return shared_; }

private:
    std::string_view rest_;
    std::string text_;
    std::size_t shared_ = 0;
};

}  // namespace quarn
