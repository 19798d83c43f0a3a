// Mermaid (and Selkie) chunks: literal and command arrays, 16-bit near distances, far match
// sources listed per 64 KiB half, and a byte stream of long lengths. A command byte holds a short
// literal run plus a match, or introduces a long literal run or a long match.
#include <algorithm>
#include <optional>

#include "quarn-lz/lz_chunk.hpp"
#include "quarn-lz/lz_copy.hpp"

namespace quarn::lz {

namespace {

constexpr std::size_t min_payload = 10;
constexpr unsigned mode_subtract = 0;
constexpr unsigned mode_raw = 1;
constexpr std::size_t half_size = 0x10000;
constexpr std::uint32_t near_arrays_marker = 0xFFFF;
constexpr std::uint32_t far_count_escape = 4095;
// Far sources in a half starting at or beyond 12 MiB may need a fourth byte.
constexpr std::uint64_t wide_far_base = 0xBFFFFF;
constexpr std::uint32_t wide_far_min = 0xC00000;

// Command bytes.
constexpr std::uint8_t first_short_token = 24;
constexpr std::uint8_t first_far_match = 3;
constexpr std::uint8_t long_literals = 0;
constexpr std::uint8_t long_near_match = 1;
constexpr std::size_t long_literal_bias = 64;
constexpr std::size_t long_near_bias = 91;
constexpr std::size_t long_far_bias = 29;
constexpr std::size_t far_match_bias = 5;
constexpr std::uint8_t long_length_escape = 251;

Result<void> bad() { return std::unexpected(Error::bad_command); }

// Reads `count` far sources for the half starting at `base`.
Result<void> read_far_sources(Bytes payload, std::size_t& pos, std::size_t count, std::uint64_t base,
                              std::vector<std::uint64_t>& sources)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (payload.size() - pos < 3)
            return std::unexpected(Error::truncated);
        std::uint64_t e = u24le(payload.data() + pos);
        pos += 3;
        if (base >= wide_far_base && e >= wide_far_min) {
            if (payload.size() - pos < 1)
                return std::unexpected(Error::truncated);
            e += std::uint64_t{payload[pos++]} << 22;
        }
        if (e > base)
            return bad();
        sources.push_back(base - e);
    }
    return {};
}

struct Streams {
    const std::uint8_t* lit;
    const std::uint8_t* lit_end;
    const std::uint32_t* near;
    const std::uint32_t* near_end;
    const std::uint8_t* lengths;
    const std::uint8_t* lengths_end;
    std::uint64_t last_distance = initial_distance;
};

template <bool Subtract>
class HalfDecoder {
public:
    HalfDecoder(const ChunkOutput& out, Streams& s) : out_(out), s_(s) {}

    Result<void> run(std::size_t p, std::size_t a1, Bytes commands, const std::uint64_t* far,
                     const std::uint64_t* far_end)
    {
        p_ = p;
        a1_ = a1;
        for (const std::uint8_t c : commands) {
            if (c >= first_short_token) {
                if (!literals(c & 7))
                    return bad();
                if (!(c & 0x80) && !take_near())
                    return bad();
                if (!match((c >> 3) & 15))
                    return bad();
                continue;
            }
            std::size_t length = 0;
            if (c >= first_far_match) {
                length = c + far_match_bias;
            } else {
                auto l = long_length();
                if (!l)
                    return bad();
                if (c == long_literals) {
                    if (!literals(*l + long_literal_bias))
                        return bad();
                    continue;
                }
                length = *l + (c == long_near_match ? long_near_bias : long_far_bias);
            }
            if (c == long_near_match) {
                if (!take_near())
                    return bad();
            } else {
                if (far == far_end || *far >= p_)
                    return bad();
                s_.last_distance = p_ - *far++;
            }
            if (!match(length))
                return bad();
        }
        if (!literals(a1_ - p_))
            return bad();
        return {};
    }

private:
    bool literals(std::size_t n)
    {
        if (n > static_cast<std::size_t>(s_.lit_end - s_.lit) || n > a1_ - p_)
            return false;
        if constexpr (Subtract)
            add_literals(out_.begin + p_, s_.lit, n, s_.last_distance, out_.end);
        else
            copy_literals(out_.begin + p_, s_.lit, n, out_.end);
        s_.lit += n;
        p_ += n;
        return true;
    }

    bool take_near()
    {
        if (s_.near == s_.near_end)
            return false;
        const std::uint32_t d = *s_.near++;
        if (d == 0 || d > p_)
            return false;
        s_.last_distance = d;
        return true;
    }

    bool match(std::size_t n)
    {
        if (n > a1_ - p_)
            return false;
        copy_match(out_.begin + p_, s_.last_distance, n, out_.end);
        p_ += n;
        return true;
    }

    std::optional<std::size_t> long_length()
    {
        if (s_.lengths == s_.lengths_end)
            return std::nullopt;
        const std::size_t b = *s_.lengths++;
        if (b <= long_length_escape)
            return b;
        if (s_.lengths_end - s_.lengths < 2)
            return std::nullopt;
        const std::size_t v = u16le(s_.lengths);
        s_.lengths += 2;
        return b + 4 * v;
    }

    const ChunkOutput& out_;
    Streams& s_;
    std::size_t p_ = 0;
    std::size_t a1_ = 0;
};

template <bool Subtract>
Result<void> run_halves(const ChunkOutput& out, std::size_t start, Streams& streams, Bytes commands, std::size_t split,
                        const std::vector<std::uint64_t>& far, std::size_t far1_count)
{
    HalfDecoder<Subtract> half(out, streams);
    const std::size_t a1 = std::min(out.c1, out.c0 + half_size);
    if (auto ok = half.run(start, a1, commands.first(split), far.data(), far.data() + far1_count); !ok)
        return ok;
    if (a1 == out.c1)
        return {};
    return half.run(a1, out.c1, commands.subspan(split), far.data() + far1_count, far.data() + far.size());
}

}  // namespace

Result<void> decode_mermaid_chunk(Bytes payload, unsigned mode, const ChunkOutput& out, ChunkScratch& s)
{
    if (mode != mode_subtract && mode != mode_raw)
        return std::unexpected(Error::bad_header);
    if (payload.size() < min_payload)
        return std::unexpected(Error::truncated);
    const std::size_t chunk = out.c1 - out.c0;
    ChunkReader in{payload};
    std::size_t& pos = in.pos;
    std::size_t p = in.start(out);
    auto need = [&](std::size_t n) { return payload.size() - pos >= n; };

    auto literals = in.next_array(chunk, s.literals);
    if (!literals)
        return std::unexpected(literals.error());
    auto commands = in.next_array(chunk, s.commands);
    if (!commands)
        return std::unexpected(commands.error());

    std::size_t split = commands->size();
    if (chunk > half_size) {
        if (!need(2))
            return std::unexpected(Error::truncated);
        split = u16le(payload.data() + pos);
        pos += 2;
        if (split > commands->size())
            return std::unexpected(Error::bad_header);
    }

    if (!need(2))
        return std::unexpected(Error::truncated);
    const std::uint32_t near_count = u16le(payload.data() + pos);
    pos += 2;
    s.near_distances.clear();
    if (near_count == near_arrays_marker) {
        auto high = in.next_array(chunk / 2, s.near_high);
        if (!high)
            return std::unexpected(high.error());
        auto low = in.next_array(chunk / 2, s.near_low);
        if (!low)
            return std::unexpected(low.error());
        if (high->size() != low->size())
            return std::unexpected(Error::bad_header);
        for (std::size_t i = 0; i < low->size(); ++i)
            s.near_distances.push_back((*low)[i] + 256u * (*high)[i]);
    } else {
        if (!need(2 * std::size_t{near_count}))
            return std::unexpected(Error::truncated);
        for (std::size_t i = 0; i < near_count; ++i)
            s.near_distances.push_back(u16le(payload.data() + pos + 2 * i));
        pos += 2 * std::size_t{near_count};
    }

    if (!need(3))
        return std::unexpected(Error::truncated);
    const std::uint32_t t = u24le(payload.data() + pos);
    pos += 3;
    std::size_t far1 = t >> 12;
    std::size_t far2 = t & 0xFFF;
    if (far1 == far_count_escape) {
        if (!need(2))
            return std::unexpected(Error::truncated);
        far1 = u16le(payload.data() + pos);
        pos += 2;
    }
    if (far2 == far_count_escape) {
        if (!need(2))
            return std::unexpected(Error::truncated);
        far2 = u16le(payload.data() + pos);
        pos += 2;
    }
    s.far_sources.clear();
    if (auto ok = read_far_sources(payload, pos, far1, out.c0, s.far_sources); !ok)
        return ok;
    if (auto ok = read_far_sources(payload, pos, far2, out.c0 + half_size, s.far_sources); !ok)
        return ok;

    Streams streams{literals->data(), literals->data() + literals->size(),
                    s.near_distances.data(), s.near_distances.data() + s.near_distances.size(),
                    payload.data() + pos, payload.data() + payload.size()};
    const Result<void> done =
        mode == mode_subtract ? run_halves<true>(out, p, streams, *commands, split, s.far_sources, far1)
                              : run_halves<false>(out, p, streams, *commands, split, s.far_sources, far1);
    if (!done)
        return done;
    if (streams.lengths != streams.lengths_end)
        return std::unexpected(Error::bad_command);
    return {};
}

}  // namespace quarn::lz
