// tANS arrays: a table of symbol weights summing to 2^Lbits, spread over the states, then two bit
// streams (one forwards, one backwards) driving five interleaved states.
#include <array>
#include <bit>

#include "quarn-lz/bit_reader.hpp"
#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/table_codes.hpp"

namespace quarn::lz {

namespace {

// State bits are 8 plus a 2-bit field, so a table has 256 to 2048 states, the size of the states
// array.
constexpr unsigned MIN_STATE_BITS = 8;
// The five states' final values become the last five output bytes, so size must be at least five.
constexpr unsigned STATE_COUNT = 5;
constexpr std::size_t MIN_PAYLOAD = 8;

// One table entry: the byte it emits, how many bits the next state reads, and the base those bits
// are added to.
struct State {
    std::uint8_t symbol;
    std::uint8_t bits;
    std::uint16_t base;
};

using Weights = std::array<std::uint32_t, 256>;

Result<void> fail() { return std::unexpected(Error::bad_entropy); }

// Weights for 2 to 256 symbols: one unary list holds n exponent increments followed by the range
// descriptors that name the symbols. A weight is v + 1, where v has q + u[k] bits and starts at 0
// when u[k] = 0; values up to 2a are zig-zag offsets around a, a quarter of a running average. For
// the first symbol avg is 6 and a is 1, so v = 0, 1, 2 give weights 2, 1, 3.
Result<void> read_golomb_weights(MsbForward& r, std::uint32_t total, Weights& weights) {
    const unsigned q = r.read(3);
    const unsigned n = r.read(8) + 1;
    if (n < 2) return fail();
    const unsigned descriptors = read_extra_count(r, n);
    std::array<std::uint32_t, 512> u;
    if (auto ok = read_unary_list(r, n + descriptors, u.data()); !ok) return ok;
    std::array<std::uint8_t, 256> symbols;
    if (auto ok = read_ranges(r, n, u.data() + n, descriptors, symbols); !ok) return ok;
    std::int64_t avg = 6;
    std::uint64_t sum = 0;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned e = q + u[k];
        if (e > 15) return fail();
        std::int64_t v = static_cast<std::int64_t>(r.read(e)) + (1 << e) - (1 << q);
        const std::int64_t a = avg / 4;
        const std::int64_t limit = 2 * a;
        if (v <= limit) v = a + unzigzag(static_cast<std::uint32_t>(v));
        avg += std::min(limit, v) - a;
        sum += static_cast<std::uint64_t>(v) + 1;
        // Checked on every symbol so the sum cannot run past total; it must equal total at the
        // end.
        if (sum > total) return fail();
        weights[symbols[k]] = static_cast<std::uint32_t>(v + 1);
    }
    if (sum != total) return fail();
    return {};
}

// Sparse form: 1 to 8 named symbols whose weights grow by added deltas of delta_bits bits,
// starting above zero, then one more symbol that takes the rest, which must be at least 2 and at
// least the last weight. A symbol named twice is refused. With 8 state bits and one weight of 10,
// the last symbol gets 246.
Result<void> read_sparse_weights(MsbForward& r, unsigned state_bits, std::uint32_t total, Weights& weights) {
    const unsigned count = r.read(3) + 1;
    const unsigned delta_bits = r.read(4);
    if (delta_bits == 0 || delta_bits > state_bits) return fail();
    std::uint32_t w = 0;
    std::uint32_t sum = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned symbol = r.read(8);
        if (weights[symbol] != 0) return fail();
        w += r.read(delta_bits);
        if (w == 0) return fail();
        weights[symbol] = w;
        sum += w;
    }
    const unsigned last = r.read(8);
    if (weights[last] != 0 || sum >= total) return fail();
    const std::uint32_t rest = total - sum;
    if (rest < w || rest < 2) return fail();
    weights[last] = rest;
    return {};
}

// Weight-1 symbols take the top states; the others are dealt round-robin over four quarters.
Result<void> build_states(const Weights& weights, unsigned state_bits, std::array<State, 2048>& states) {
    const std::uint32_t total = 1u << state_bits;
    unsigned singles = 0;
    for (std::uint32_t w : weights) singles += w == 1;
    const std::uint32_t shared = total - singles;
    std::uint32_t next_single = shared;
    std::array<std::uint32_t, 4> cursor;
    std::array<std::uint32_t, 4> end;
    std::uint32_t start = 0;
    // Quarter j holds (shared + 3 - j) / 4 states, so shared = 10 gives quarters of 3, 3, 2 and 2.
    for (unsigned j = 0; j < 4; ++j) {
        cursor[j] = start;
        start += (shared + 3 - j) / 4;
        end[j] = start;
    }
    std::uint32_t spread = 0;
    for (unsigned symbol = 0; symbol < 256; ++symbol) {
        const std::uint32_t f = weights[symbol];
        if (f == 0) continue;
        if (f == 1) {
            // A weight-1 symbol reads its whole next state.
            states[next_single++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(state_bits), 0};
            continue;
        }
        // Copy i of a symbol goes to quarter (spread + i) mod 4, spread being the sum of earlier
        // weights. k runs from f to 2f - 1, which keeps each base plus read bits below total: with
        // total 256 and f = 3, k = 3, 4, 5 give bits 7, 6, 6 and bases 128, 0, 64.
        std::uint32_t k = f;
        for (unsigned j = 0; j < 4; ++j) {
            const std::uint32_t first = (j - spread) & 3;
            const std::uint32_t n = first < f ? (f - first + 3) / 4 : 0;
            // Refuses a symbol whose copies would overrun their quarter.
            if (n > end[j] - cursor[j]) return fail();
            for (std::uint32_t i = 0; i < n; ++i, ++k) {
                const unsigned bits = state_bits - static_cast<unsigned>(std::bit_width(k) - 1);
                states[cursor[j]++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(bits),
                                       static_cast<std::uint16_t>((k << bits) - total)};
            }
        }
        spread += f;
    }
    return {};
}

}  // namespace

Result<void> decode_tans(Bytes payload, std::uint8_t* dst, std::size_t size) {
    if (payload.size() < MIN_PAYLOAD || size < STATE_COUNT) return fail();
    MsbForward r(payload.data(), payload.size());
    if (r.read(1) != 0) return fail();
    const unsigned state_bits = r.read(2) + MIN_STATE_BITS;
    const std::uint32_t total = 1u << state_bits;
    Weights weights{};
    const bool golomb = r.read(1) == 1;
    if (auto ok = golomb ? read_golomb_weights(r, total, weights) : read_sparse_weights(r, state_bits, total, weights);
        !ok)
        return ok;
    // The table must leave at least one byte for the two streams.
    if (r.consumed_bytes() >= payload.size()) return fail();
    std::array<State, 2048> states;
    if (auto ok = build_states(weights, state_bits, states); !ok) return ok;

    const std::uint8_t* data = payload.data() + r.consumed_bytes();
    const std::size_t data_size = payload.size() - r.consumed_bytes();
    LsbForward front(data, data_size);
    LsbBackward back(data, data_size);
    // Initial states are read alternately: front, back, front, back, front.
    std::array<std::uint32_t, STATE_COUNT> s;
    s[0] = front.read(state_bits);
    s[1] = back.read(state_bits);
    s[2] = front.read(state_bits);
    s[3] = back.read(state_bits);
    s[4] = front.read(state_bits);

    // Emits the state's symbol, then moves to base plus e.bits fresh bits from the same reader.
    auto step = [&](auto& reader, std::uint32_t& state, std::uint8_t& out) {
        const State& e = states[state];
        out = e.symbol;
        state = e.base + reader.peek(e.bits);
        reader.consume(e.bits);
    };
    // The last five bytes come from the final states, not from steps.
    const std::size_t coded = size - STATE_COUNT;
    std::size_t i = 0;
    // Five reads of at most 11 bits fit in one refill.
    for (; coded - i >= 10; i += 10) {
        front.refill();
        // Each group of ten steps all five states in order from the front stream, then all five
        // again from the back.
        for (unsigned k = 0; k < 5; ++k) step(front, s[k], dst[i + k]);
        back.refill();
        for (unsigned k = 0; k < 5; ++k) step(back, s[k], dst[i + 5 + k]);
    }
    // The tail keeps that pattern: position i uses state i % 5, and the front stream when i % 10 <
    // 5.
    for (; i < coded; ++i) {
        if (i % 10 < 5) {
            front.refill();
            step(front, s[i % 5], dst[i]);
        } else {
            back.refill();
            step(back, s[i % 5], dst[i]);
        }
    }
    for (unsigned k = 0; k < STATE_COUNT; ++k) {
        // A final state must be a byte value.
        if (s[k] >= 256) return fail();
        dst[coded + k] = static_cast<std::uint8_t>(s[k]);
    }
    // The two streams must meet exactly and use every data byte.
    if (front.consumed_bytes() + back.consumed_bytes() != data_size) return fail();
    return {};
}

}  // namespace quarn::lz
