// Array headers, stored arrays, RLE arrays and arrays made of other arrays; the Huffman and tANS
// methods live in their own files.
#include "quarn-lz/byte_array.hpp"

#include <cstring>

namespace quarn::lz {

namespace {

// Bit 7 of an array's first header byte; set, it selects the shorter header form for every array
// type.
constexpr std::uint8_t LONG_FORM_FLAG = 0x80;

// RLE command bytes, read from the back of the command buffer.
constexpr std::uint8_t RLE_SHORT_RUN_MIN = 0x30;  // and 0: literals then a run, one byte
constexpr std::uint8_t RLE_MEDIUM_MIN = 0x10;     // 0x10..0x2F: literals then a run, two bytes
constexpr std::uint8_t RLE_SET_RUN_BYTE = 1;
constexpr std::uint8_t RLE_LONG_RUN_MIN = 9;  // 9..15: a long run, two bytes
// A long run's two bytes minus this bias count units of 128: c = 9, low = 0 gives 2304 - 2303 = 1
// unit, 128 bytes, the smallest possible.
constexpr std::uint32_t RLE_LONG_RUN_BIAS = 0x8FF;
constexpr std::uint32_t RLE_LONG_RUN_UNIT = 128;
constexpr std::uint32_t RLE_LONG_LITERAL_BIAS = 511;  // 2..8: long literals, two bytes
constexpr std::uint32_t RLE_LONG_LITERAL_UNIT = 64;

// Command bytes are taken from the back of the command buffer and literal bytes from its front;
// the two ends must meet exactly when the output is full.
Result<void> decode_rle(Bytes payload, std::uint8_t* dst, std::size_t size, ArrayBudget& budget, int depth) {
    if (payload.empty()) return std::unexpected(Error::bad_entropy);
    // A one-byte payload fills the whole output with that byte.
    if (payload.size() == 1) {
        std::memset(dst, payload[0], size);
        return {};
    }
    // Commands may start with an entropy-coded prefix; the rest of the payload follows it.
    std::vector<std::uint8_t> joined;
    // With a zero first byte the commands are simply the rest of the payload.
    Bytes k = payload.subspan(1);
    if (payload[0] != 0) {
        std::vector<std::uint8_t> prefix;
        // The nested array starts at payload[0] itself; its decoded bytes come first, then the
        // payload bytes after it, so a 20-byte nested array in a 50-byte payload leaves 30 raw
        // bytes joined behind its output.
        auto nested = decode_array(payload, WORK_AREA, prefix, budget, depth + 1);
        if (!nested) return std::unexpected(nested.error());
        joined.assign(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(nested->size));
        joined.insert(joined.end(), payload.begin() + static_cast<std::ptrdiff_t>(nested->consumed), payload.end());
        k = joined;
    }
    // The command buffer is charged to the budget too, so a tiny payload cannot expand into a
    // large buffer for free.
    if (!budget.spend(k.size())) return std::unexpected(Error::bad_entropy);

    std::size_t front = 0;
    std::size_t back = k.size();
    std::size_t written = 0;
    std::uint8_t run_byte = 0;
    while (front < back) {
        const std::uint8_t c = k[back - 1];
        std::size_t literals = 0;
        std::size_t run = 0;
        // One byte: literals are 15 minus the low nibble, the run is the high nibble; 0x3A gives 5
        // literals then a 3-byte run, and 0 gives 15 literals and no run.
        if (c == 0 || c >= RLE_SHORT_RUN_MIN) {
            back -= 1;
            literals = 15 - (c & 15);
            run = c >> 4;
        } else if (c == RLE_SET_RUN_BYTE) {
            back -= 1;
            // The new run byte is taken from the front; one must remain after the command is
            // removed.
            if (front >= back) return std::unexpected(Error::bad_entropy);
            run_byte = k[front++];
            continue;
        } else {
            // Both bytes of a two-byte command must lie behind the front position.
            if (back - front < 2) return std::unexpected(Error::bad_entropy);
            const std::uint32_t low = k[back - 2];
            back -= 2;
            if (c >= RLE_MEDIUM_MIN) {
                // c = 0x12, low = 0x45 gives w = 69 + 512 = 581: 5 literals (low six bits) and a
                // run of 9.
                const std::uint32_t w = low + 256 * (c - RLE_MEDIUM_MIN);
                literals = w & 63;
                run = w >> 6;
            } else if (c >= RLE_LONG_RUN_MIN) {
                run = (low + 256 * c - RLE_LONG_RUN_BIAS) * RLE_LONG_RUN_UNIT;
            } else {
                // c = 2, low = 0 gives (512 - 511) × 64 = 64 literals, the smallest, so this never
                // goes negative.
                literals = (low + 256 * c - RLE_LONG_LITERAL_BIAS) * RLE_LONG_LITERAL_UNIT;
            }
        }
        // Checked before copying, so literals never come from bytes still holding commands and
        // output never passes size.
        if (literals > back - front || literals + run > size - written) return std::unexpected(Error::bad_entropy);
        std::memcpy(dst + written, k.data() + front, literals);
        front += literals;
        written += literals;
        // The run byte starts at 0 and holds until a set-run command changes it.
        std::memset(dst + written, run_byte, run);
        written += run;
    }
    if (front != back || written != size) return std::unexpected(Error::bad_entropy);
    return {};
}

Result<void> decode_recursive(Bytes payload, std::uint8_t* dst, std::size_t size, ArrayBudget& budget, int depth) {
    // Payloads under 6 bytes, or naming fewer than two parts, are refused.
    if (payload.size() < 6) return std::unexpected(Error::bad_entropy);
    const std::uint8_t b = payload[0];
    const unsigned parts = b & 0x7F;
    if (parts < 2) return std::unexpected(Error::bad_entropy);
    // With the top bit set the payload, first byte included, is a multi-array with one output that
    // must fill all of size and use every payload byte.
    if (b & 0x80) {
        MultiArray multi;
        auto used = decode_multi_array(payload, 1, size, multi, budget, depth + 1);
        if (!used) return std::unexpected(used.error());
        if (*used != payload.size() || multi.bounds[1] != size) return std::unexpected(Error::bad_entropy);
        std::memcpy(dst, multi.bytes.data(), size);
        return {};
    }
    std::vector<std::uint8_t> part;
    std::size_t pos = 1;
    std::size_t total = 0;
    for (unsigned i = 0; i < parts; ++i) {
        // Each part may fill at most what is left of size, so the memcpy below stays inside dst;
        // parts follow each other directly.
        auto decoded = decode_array(payload.subspan(pos), size - total, part, budget, depth + 1);
        if (!decoded) return std::unexpected(decoded.error());
        std::memcpy(dst + total, part.data(), decoded->size);
        total += decoded->size;
        pos += decoded->consumed;
    }
    if (total != size || pos != payload.size()) return std::unexpected(Error::bad_entropy);
    return {};
}

}  // namespace

// Bits 4..6 of the first byte give the type and bit 7 the header form; every form checks that its
// header bytes exist before reading them.
Result<ArrayHeader> read_array_header(Bytes in) {
    if (in.size() < 2) return std::unexpected(Error::truncated);
    const std::uint8_t b0 = in[0];
    const unsigned type = (b0 >> 4) & 7;
    ArrayHeader h{};
    if (type == 0) {
        h.type = ArrayType::stored;
        if (b0 & LONG_FORM_FLAG) {
            h.header_size = 2;
            // Twelve size bits from the low nibble of b0 and all of in[1]: b0 = 0x83, in[1] = 0x10
            // gives 0x310 = 784 bytes.
            h.decoded_size = (b0 << 8 | in[1]) & 0xFFF;
        } else {
            if (in.size() < 3) return std::unexpected(Error::truncated);
            const std::uint32_t v = u24be(in.data());
            // The three-byte stored form allows sizes below 2^18 only.
            if (v >> 18) return std::unexpected(Error::bad_entropy);
            h.header_size = 3;
            h.decoded_size = v;
        }
        h.payload_size = h.decoded_size;
    } else {
        // Codes 6 and 7 name no array type.
        if (type > static_cast<unsigned>(ArrayType::recursive)) return std::unexpected(Error::bad_entropy);
        h.type = static_cast<ArrayType>(type);
        if (b0 & LONG_FORM_FLAG) {
            if (in.size() < 3) return std::unexpected(Error::truncated);
            const std::uint32_t v = u24be(in.data());
            h.header_size = 3;
            // Ten payload bits, then ten bits of extra decoded size; low bits 0x00C05 give payload
            // 5 and decoded 5 + 3 + 1 = 9, so decoded always exceeds payload.
            h.payload_size = v & 0x3FF;
            h.decoded_size = h.payload_size + ((v >> 10) & 0x3FF) + 1;
        } else {
            if (in.size() < 5) return std::unexpected(Error::truncated);
            std::uint64_t v = 0;
            for (int i = 0; i < 5; ++i) v = v << 8 | in[i];
            h.header_size = 5;
            // Eighteen bits each of payload and decoded size minus one; the top four of the 40
            // bits hold type and form and fall outside both masks.
            h.payload_size = v & 0x3FFFF;
            h.decoded_size = ((v >> 18) & 0x3FFFF) + 1;
            if (h.payload_size >= h.decoded_size) return std::unexpected(Error::bad_entropy);
        }
    }
    // in.size() is at least header_size here, so the subtraction cannot wrap.
    if (h.payload_size > in.size() - h.header_size) return std::unexpected(Error::truncated);
    return h;
}

Result<DecodedArray> decode_array(Bytes in, std::size_t capacity, std::vector<std::uint8_t>& storage,
                                  ArrayBudget& budget, int depth) {
    // depth counts the arrays enclosing this one, so nesting past MAX_NESTING fails instead of
    // recursing further.
    if (depth > MAX_NESTING) return std::unexpected(Error::bad_entropy);
    auto header = read_array_header(in);
    if (!header) return std::unexpected(header.error());
    const ArrayHeader& h = *header;
    // Size is checked against capacity and the chunk budget before storage grows.
    if (h.decoded_size > capacity || !budget.spend(h.decoded_size)) return std::unexpected(Error::bad_entropy);
    std::uint8_t* dst = reserve_decoded(storage, h.decoded_size);
    const Bytes payload = in.subspan(h.header_size, h.payload_size);
    // A default Result<void> holds success, so the stored case needs no assignment.
    Result<void> done;
    switch (h.type) {
        case ArrayType::stored: std::memcpy(dst, payload.data(), payload.size()); break;
        case ArrayType::tans: done = decode_tans(payload, dst, h.decoded_size); break;
        case ArrayType::huffman: done = decode_huffman(payload, false, dst, h.decoded_size); break;
        case ArrayType::huffman_two_groups: done = decode_huffman(payload, true, dst, h.decoded_size); break;
        case ArrayType::rle: done = decode_rle(payload, dst, h.decoded_size, budget, depth); break;
        case ArrayType::recursive: done = decode_recursive(payload, dst, h.decoded_size, budget, depth); break;
    }
    if (!done) return std::unexpected(done.error());
    return DecodedArray{h.header_size + h.payload_size, h.decoded_size};
}

Result<ArrayView> view_array(Bytes in, const std::uint8_t* readable_end, std::size_t capacity,
                             std::vector<std::uint8_t>& storage, ArrayBudget& budget) {
    auto header = read_array_header(in);
    if (!header) return std::unexpected(header.error());
    const ArrayHeader& h = *header;
    const std::uint8_t* const payload = in.data() + h.header_size;
    // A stored payload is used in place only when READ_SLACK bytes after it stay readable, as a
    // decoded buffer would keep; the returned bytes then point into `in`, not storage.
    if (h.type == ArrayType::stored &&
        static_cast<std::size_t>(readable_end - payload) >= h.payload_size + READ_SLACK) {
        if (h.decoded_size > capacity || !budget.spend(h.decoded_size)) return std::unexpected(Error::bad_entropy);
        return ArrayView{h.header_size + h.payload_size, Bytes{payload, h.payload_size}};
    }
    // Otherwise the array is decoded into storage at depth zero, and the view points at the start
    // of storage.
    auto decoded = decode_array(in, capacity, storage, budget);
    if (!decoded) return std::unexpected(decoded.error());
    return ArrayView{decoded->consumed, Bytes{storage.data(), decoded->size}};
}

}  // namespace quarn::lz
