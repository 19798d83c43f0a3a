// Byte arrays: the self-delimiting entropy-coded strings every compressed chunk is built from
// (stored, Huffman, tANS, RLE, and arrays made of other arrays). Internal to quarn-lz.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarn-lz/decoder_common.hpp"

namespace quarn::lz {

enum class ArrayType : unsigned { stored = 0, tans = 1, huffman = 2, rle = 3, huffman_two_groups = 4, recursive = 5 };

struct ArrayHeader {
    ArrayType type;
    std::size_t header_size;
    std::size_t payload_size;
    std::size_t decoded_size;
};

// Reads only the header of the array at the start of `in`; checks that the payload fits `in`.
Result<ArrayHeader> read_array_header(Bytes in);

struct DecodedArray {
    std::size_t consumed;  // input bytes the array occupies
    std::size_t size;      // decoded bytes, at the start of the storage
};

// Nested arrays are data driven; deeper nesting than this is refused.
inline constexpr int MAX_NESTING = 16;

// Decoded bytes all arrays of one chunk may produce, nested ones and RLE command buffers
// included. A few input bytes can expand into a large intermediate buffer that yields almost no
// output; the budget keeps the work linear in the output. Real chunks stay far below it.
inline constexpr std::size_t CHUNK_ARRAY_BUDGET = 32 * CHUNK_SIZE;

class ArrayBudget {
public:
    bool spend(std::size_t bytes) {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }

private:
    std::size_t left_ = CHUNK_ARRAY_BUDGET;
};

// Decodes the array at the start of `in` (which ends where the enclosing region ends) into
// `storage`, refusing a decoded size above `capacity`.
Result<DecodedArray> decode_array(Bytes in, std::size_t capacity, std::vector<std::uint8_t>& storage,
                                  ArrayBudget& budget, int depth = 0);

// An array's decoded bytes: in place when stored, else at the start of the storage.
struct ArrayView {
    std::size_t consumed;
    Bytes bytes;
};

// Like decode_array, but a stored array followed by read_slack readable bytes before
// `readable_end` is left where it stands instead of copied.
Result<ArrayView> view_array(Bytes in, const std::uint8_t* readable_end, std::size_t capacity,
                             std::vector<std::uint8_t>& storage, ArrayBudget& budget);

// The outputs of a multi-array, back to back in `bytes`: output k is [bounds[k], bounds[k + 1]).
struct MultiArray {
    static constexpr std::size_t MAX_OUTPUTS = 16;
    std::vector<std::uint8_t> bytes;
    std::array<std::size_t, MAX_OUTPUTS + 1> bounds{};

    Bytes output(std::size_t k) const { return {bytes.data() + bounds[k], bounds[k + 1] - bounds[k]}; }
};

// Decodes a multi-array with `outputs` outputs of at most `capacity` bytes in total; yields the
// input bytes it occupies.
Result<std::size_t> decode_multi_array(Bytes in, std::size_t outputs, std::size_t capacity, MultiArray& out,
                                       ArrayBudget& budget, int depth = 0);

Result<void> decode_huffman(Bytes payload, bool two_groups, std::uint8_t* dst, std::size_t size);
Result<void> decode_tans(Bytes payload, std::uint8_t* dst, std::size_t size);

}  // namespace quarn::lz
