// Mermaid (and Selkie) chunks: literal and command arrays, 16-bit near distances, far match
// sources listed per 64 KiB half, and a byte stream of long lengths. A command byte holds a short
// literal run plus a match, or introduces a long literal run or a long match.
#include <algorithm>
#include <optional>

#include "quarn-lz/lz_chunk.hpp"
#include "quarn-lz/lz_copy.hpp"

namespace quarn::lz {

namespace {

constexpr std::size_t MIN_PAYLOAD = 10;
constexpr unsigned MODE_SUBTRACT = 0;
constexpr unsigned MODE_RAW = 1;
constexpr std::size_t HALF_SIZE = 0x10000;
constexpr std::uint32_t NEAR_ARRAYS_MARKER = 0xFFFF;
constexpr std::uint32_t FAR_COUNT_ESCAPE = 4095;
// Far sources in a half starting at or beyond 12 MiB may need a fourth byte.
constexpr std::uint64_t WIDE_FAR_BASE = 0xBFFFFF;
constexpr std::uint32_t WIDE_FAR_MIN = 0xC00000;

// Command bytes.
constexpr std::uint8_t FIRST_SHORT_TOKEN = 24;
constexpr std::uint8_t FIRST_FAR_MATCH = 3;
constexpr std::uint8_t LONG_LITERALS = 0;
constexpr std::uint8_t LONG_NEAR_MATCH = 1;
constexpr std::size_t LONG_LITERAL_BIAS = 64;
constexpr std::size_t LONG_NEAR_BIAS = 91;
constexpr std::size_t LONG_FAR_BIAS = 29;
constexpr std::size_t FAR_MATCH_BIAS = 5;
constexpr std::uint8_t LONG_LENGTH_ESCAPE = 251;

Result<void> bad() { return std::unexpected(Error::bad_command); }

// Appends the `count` far sources of the half starting at position `half`, as pointers into the
// output starting at `out`, then the end marker `end`: no source is at or past a position being
// decoded, so reaching the marker fails the same check as a source ahead of the output.
Result<void> read_far_sources(Bytes payload, std::size_t& pos, std::size_t count, std::uint64_t half,
                              const std::uint8_t* out, const std::uint8_t* end,
                              std::vector<const std::uint8_t*>& sources) {
    // Each source takes three bytes at least.
    if ((payload.size() - pos) / 3 < count) return std::unexpected(Error::truncated);
    const std::size_t first = sources.size();
    sources.resize(first + count + 1);
    const std::uint8_t** const list = sources.data() + first;
    list[count] = end;
    if (half < WIDE_FAR_BASE) {
        // No entry takes a fourth byte, so the check above covers them all.
        const std::uint8_t* const at = payload.data() + pos;
        bool beyond_start = false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t e = u24le(at + 3 * i);
            beyond_start |= e > half;
            list[i] = out + (half - std::min(e, half));
        }
        pos += 3 * count;
        return beyond_start ? bad() : Result<void>{};
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (payload.size() - pos < 3) return std::unexpected(Error::truncated);
        std::uint64_t e = u24le(payload.data() + pos);
        pos += 3;
        if (e >= WIDE_FAR_MIN) {
            if (payload.size() - pos < 1) return std::unexpected(Error::truncated);
            e += std::uint64_t{payload[pos++]} << 22;
        }
        if (e > half) return bad();
        list[i] = out + (half - e);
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
    std::size_t last_distance = INITIAL_DISTANCE;
};

// A short command advances at most 7 + 15 bytes and a short far match 28; their wide steps write
// at most 32 bytes.
constexpr std::size_t FAST_ADVANCE = 28;
constexpr std::size_t FAST_REACH = 32;
constexpr std::size_t SHORT_LITERALS = 7;
// Commands run in batches of this many once the output and the streams hold enough for a whole
// batch of short commands and short far matches, whatever the commands say; a long match checks
// its own room.
constexpr std::size_t BATCH = 32;
static_assert(READ_SLACK >= BATCH * SHORT_LITERALS + WIDE, "a batch may read its literals past the stream's end");
// How many far matches ahead a far source is prefetched.
constexpr std::size_t FAR_PREFETCH_AHEAD = 8;
// Near distances are 16-bit: past this position every nonzero one is valid.
constexpr std::size_t MAX_NEAR_DISTANCE = 0xFFFF;

// A short command takes the next near distance unless its top bit keeps the last one. Either is
// as likely, so the pick is a select rather than a branch; the near list has a spare entry to
// read when it is used up.
inline void next_distance(std::size_t c, const std::uint32_t*& near, std::size_t& last) {
    const std::size_t keep = c >> 7;
    const std::size_t candidate = *near;
    near += 1 - keep;
    last = keep ? last : candidate;
}

// Decodes the commands of one half into [p, a1). Commands far enough from both the half's end
// and the output's end run in batches: one check per stream read, unconditional wide copies. The
// others, and long literal runs, check every length.
template <bool Subtract>
Result<void> run_half(const ChunkOutput& out, Streams& s, std::size_t p, std::size_t a1, Bytes commands,
                      const std::uint8_t* const* far) {
    std::uint8_t* const base = out.begin;
    std::uint8_t* dst = base + p;
    std::uint8_t* const end = base + a1;
    const std::size_t size = static_cast<std::size_t>(out.end - base);
    std::uint8_t* const fast_end = base + std::min(a1 - std::min(a1, FAST_ADVANCE), size - std::min(size, FAST_REACH));
    const std::uint8_t* lit = s.lit;
    const std::uint8_t* const lit_end = s.lit_end;
    const std::uint32_t* near = s.near;
    const std::uint32_t* const near_end = s.near_end;
    const std::uint8_t* lengths = s.lengths;
    const std::uint8_t* const lengths_end = s.lengths_end;
    std::size_t last = s.last_distance;

    auto literals = [&](std::size_t n) {
        if (n > static_cast<std::size_t>(lit_end - lit) || n > static_cast<std::size_t>(end - dst)) return false;
        if constexpr (Subtract)
            add_literals(dst, lit, n, last, out.end);
        else
            copy_literals(dst, lit, n, out.end);
        lit += n;
        dst += n;
        return true;
    };
    auto take_near = [&] {
        if (near == near_end) return false;
        const std::size_t d = *near++;
        if (d - 1 >= static_cast<std::size_t>(dst - base)) return false;
        last = d;
        return true;
    };
    auto match = [&](std::size_t n) {
        if (n > static_cast<std::size_t>(end - dst)) return false;
        copy_match(dst, last, n, out.end);
        dst += n;
        return true;
    };
    auto long_length = [&]() -> std::optional<std::size_t> {
        if (lengths == lengths_end) return std::nullopt;
        const std::size_t b = *lengths++;
        if (b <= LONG_LENGTH_ESCAPE) return b;
        if (lengths_end - lengths < 2) return std::nullopt;
        const std::size_t v = u16le(lengths);
        lengths += 2;
        return b + 4 * v;
    };

    // The literal bytes of a short command, wide and unchecked; the caller has checked the room.
    auto short_literals_step = [&](std::size_t n) {
        if constexpr (Subtract) {
            if (last >= 8)
                add8(dst, lit, last);
            else
                add_literals(dst, lit, n, last, out.end);
        } else {
            copy8(dst, lit);
        }
    };
    // A batch fits where the output holds a whole batch and every nonzero near distance is valid.
    const std::size_t fast_pos = static_cast<std::size_t>(fast_end - base);
    const std::size_t batch_end = fast_pos - std::min(fast_pos, BATCH * FAST_ADVANCE);
    const std::size_t batch_span = batch_end - std::min(batch_end, MAX_NEAR_DISTANCE + 1);
    auto batch_fits = [&] { return static_cast<std::size_t>(dst - base) - (MAX_NEAR_DISTANCE + 1) < batch_span; };

    // Far match sources are likely out of the nearer caches: each is loaded a few far matches
    // ahead of its use. The far list ends in spare entries, so those reads stay inside it.
    for (std::size_t k = 0; k + 1 < FAR_PREFETCH_AHEAD; ++k) __builtin_prefetch(far[k]);
    auto take_far = [&] {
        if (*far >= dst) return false;
        last = static_cast<std::size_t>(dst - *far++);
        __builtin_prefetch(far[FAR_PREFETCH_AHEAD - 1]);
        return true;
    };

    // A far match of at most 28 bytes where the output has room for 32.
    auto short_far_match = [&](std::size_t n) {
        if (last >= WIDE) {
            copy16(dst, dst - last);
            copy16(dst + 16, dst - last + 16);
        } else {
            copy_match(dst, last, n, out.end);
        }
        dst += n;
    };

    const std::uint8_t* cmd = commands.data();
    const std::uint8_t* const cmd_end = cmd + commands.size();
    while (cmd != cmd_end) {
        if (batch_fits()) {
            // No per-command check but the distance and a long match's room: the batch bounds
            // the output, the literal stream's read slack covers a whole batch and is checked
            // after it, the near list ends in a zero entry, the one distance the check refuses,
            // and the far list in a marker that no source is below.
            const std::uint8_t* const stop = cmd + std::min(BATCH, static_cast<std::size_t>(cmd_end - cmd));
            for (; cmd != stop; ++cmd) {
                const std::size_t c = *cmd;  // widened, so its fields take no byte operations
                if (c >= FIRST_SHORT_TOKEN) {
                    const std::size_t n = c & 7;
                    short_literals_step(n);
                    dst += n;
                    lit += n;
                    next_distance(c, near, last);
                    const std::size_t m = (c >> 3) & 15;
                    if (last >= WIDE) [[likely]] {
                        copy16(dst, dst - last);
                    } else {
                        if (last == 0) return bad();
                        copy_short_match(dst, last, m);
                    }
                    dst += m;
                    continue;
                }
                if (c >= FIRST_FAR_MATCH) {
                    if (!take_far()) return bad();
                    short_far_match(c + FAR_MATCH_BIAS);
                    continue;
                }
                // A long match stays in the batch when its length takes one byte and ends where
                // the rest of the batch still fits.
                if (c == LONG_LITERALS || lengths == lengths_end || *lengths > LONG_LENGTH_ESCAPE) break;
                const std::size_t length = *lengths + (c == LONG_NEAR_MATCH ? LONG_NEAR_BIAS : LONG_FAR_BIAS);
                if (static_cast<std::size_t>(dst - base) + length > batch_end) break;
                ++lengths;
                if (c == LONG_NEAR_MATCH) {
                    last = *near++;
                    if (last == 0) return bad();
                } else if (!take_far()) {
                    return bad();
                }
                // The batch's room leaves more than a long step past the match.
                if (last >= WIDE) [[likely]]
                    copy_long_match(dst, dst - last, length);
                else
                    copy_match(dst, last, length, out.end);
                dst += length;
            }
            if (lit > lit_end) return bad();
            if (cmd == stop) continue;
        }
        const std::uint8_t c = *cmd++;
        if (c >= FIRST_SHORT_TOKEN) {
            const std::size_t n = c & 7;
            if (dst < fast_end) {
                // The literal stream keeps read_slack bytes after its end and the near list one
                // spare entry, so both are read before they are checked; the picked distance is
                // chosen without a branch. One test covers all three checks.
                short_literals_step(n);
                const std::size_t literals_left = static_cast<std::size_t>(lit_end - lit);
                dst += n;
                lit += n;
                next_distance(c, near, last);
                if ((n > literals_left) | (near > near_end) | (last - 1 >= static_cast<std::size_t>(dst - base)))
                    return bad();
                const std::size_t m = (c >> 3) & 15;
                copy_short_match(dst, last, m);
                dst += m;
                continue;
            }
            if (!literals(n) || (!(c & 0x80) && !take_near()) || !match((c >> 3) & 15)) return bad();
            continue;
        }
        std::size_t length = 0;
        if (c >= FIRST_FAR_MATCH) {
            length = c + FAR_MATCH_BIAS;
        } else {
            auto l = long_length();
            if (!l) return bad();
            if (c == LONG_LITERALS) {
                if (!literals(*l + LONG_LITERAL_BIAS)) return bad();
                continue;
            }
            length = *l + (c == LONG_NEAR_MATCH ? LONG_NEAR_BIAS : LONG_FAR_BIAS);
        }
        if (c == LONG_NEAR_MATCH) {
            if (!take_near()) return bad();
        } else {
            if (!take_far()) return bad();
            if (c >= FIRST_FAR_MATCH && dst < fast_end) {
                short_far_match(length);
                continue;
            }
        }
        if (!match(length)) return bad();
    }
    if (!literals(static_cast<std::size_t>(end - dst))) return bad();
    s.lit = lit;
    s.near = near;
    s.lengths = lengths;
    s.last_distance = last;
    return {};
}

template <bool Subtract>
Result<void> run_halves(const ChunkOutput& out, std::size_t start, Streams& streams, Bytes commands, std::size_t split,
                        const std::uint8_t* const* far1, const std::uint8_t* const* far2) {
    const std::size_t a1 = std::min(out.c1, out.c0 + HALF_SIZE);
    if (auto ok = run_half<Subtract>(out, streams, start, a1, commands.first(split), far1); !ok) return ok;
    if (a1 == out.c1) return {};
    return run_half<Subtract>(out, streams, a1, out.c1, commands.subspan(split), far2);
}

}  // namespace

Result<void> decode_mermaid_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& s) {
    const Bytes payload = in.payload;
    if (mode != MODE_SUBTRACT && mode != MODE_RAW) return std::unexpected(Error::bad_header);
    if (payload.size() < MIN_PAYLOAD) return std::unexpected(Error::truncated);
    const std::size_t chunk = out.c1 - out.c0;
    std::size_t& pos = in.pos;
    std::size_t p = in.start(out);
    auto need = [&](std::size_t n) { return payload.size() - pos >= n; };

    auto literals = in.next_array(chunk, s.literals);
    if (!literals) return std::unexpected(literals.error());
    auto commands = in.next_array(chunk, s.commands);
    if (!commands) return std::unexpected(commands.error());

    std::size_t split = commands->size();
    if (chunk > HALF_SIZE) {
        if (!need(2)) return std::unexpected(Error::truncated);
        split = u16le(payload.data() + pos);
        pos += 2;
        if (split > commands->size()) return std::unexpected(Error::bad_header);
    }

    if (!need(2)) return std::unexpected(Error::truncated);
    const std::uint32_t near_count = u16le(payload.data() + pos);
    pos += 2;
    if (near_count == NEAR_ARRAYS_MARKER) {
        auto high = in.next_array(chunk / 2, s.near_high);
        if (!high) return std::unexpected(high.error());
        auto low = in.next_array(chunk / 2, s.near_low);
        if (!low) return std::unexpected(low.error());
        if (high->size() != low->size()) return std::unexpected(Error::bad_header);
        s.near_distances.resize(low->size());
        for (std::size_t i = 0; i < low->size(); ++i) s.near_distances[i] = (*low)[i] + 256u * (*high)[i];
    } else {
        if (!need(2 * std::size_t{near_count})) return std::unexpected(Error::truncated);
        s.near_distances.resize(near_count);
        for (std::size_t i = 0; i < near_count; ++i) s.near_distances[i] = u16le(payload.data() + pos + 2 * i);
        pos += 2 * std::size_t{near_count};
    }

    if (!need(3)) return std::unexpected(Error::truncated);
    const std::uint32_t t = u24le(payload.data() + pos);
    pos += 3;
    std::size_t far1 = t >> 12;
    std::size_t far2 = t & 0xFFF;
    if (far1 == FAR_COUNT_ESCAPE) {
        if (!need(2)) return std::unexpected(Error::truncated);
        far1 = u16le(payload.data() + pos);
        pos += 2;
    }
    if (far2 == FAR_COUNT_ESCAPE) {
        if (!need(2)) return std::unexpected(Error::truncated);
        far2 = u16le(payload.data() + pos);
        pos += 2;
    }
    s.far_sources.clear();
    if (auto ok = read_far_sources(payload, pos, far1, out.c0, out.begin, out.end, s.far_sources); !ok) return ok;
    if (auto ok = read_far_sources(payload, pos, far2, out.c0 + HALF_SIZE, out.begin, out.end, s.far_sources); !ok)
        return ok;
    s.far_sources.resize(s.far_sources.size() + FAR_PREFETCH_AHEAD,
                         out.end);  // the spare entries the prefetch may read

    const std::size_t near_total = s.near_distances.size();
    s.near_distances.push_back(0);  // the spare entry the fast path may read
    Streams streams{literals->data(),        literals->data() + literals->size(),
                    s.near_distances.data(), s.near_distances.data() + near_total,
                    payload.data() + pos,    payload.data() + payload.size()};
    const std::uint8_t* const* const far1_list = s.far_sources.data();
    const std::uint8_t* const* const far2_list = far1_list + far1 + 1;
    const Result<void> done = mode == MODE_SUBTRACT
                                  ? run_halves<true>(out, p, streams, *commands, split, far1_list, far2_list)
                                  : run_halves<false>(out, p, streams, *commands, split, far1_list, far2_list);
    if (!done) return done;
    if (streams.lengths != streams.lengths_end) return std::unexpected(Error::bad_command);
    return {};
}

}  // namespace quarn::lz
