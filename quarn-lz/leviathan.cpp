// Leviathan chunks: offset and length codes with a bit region as in Kraken, literals in one to
// sixteen streams chosen by the literal mode, and one or eight command streams. Commands keep
// seven recent distances and take long match lengths from the back of the length list.
#include <algorithm>
#include <array>

#include "quarn-lz/lz_chunk.hpp"
#include "quarn-lz/lz_copy.hpp"
#include "quarn-lz/offset_bits.hpp"

namespace quarn::lz {

namespace {

constexpr std::size_t MIN_PAYLOAD = 13;
constexpr unsigned MAX_MODE = 5;
constexpr std::array<std::size_t, MAX_MODE + 1> LITERAL_STREAMS_OF_MODE = {1, 1, 2, 4, 16, 16};
constexpr std::uint8_t MULTI_COMMAND_MARKER = 0x83;
constexpr std::size_t COMMAND_STREAMS = 8;
constexpr std::size_t RECENT_COUNT = 7;
constexpr std::size_t LONG_MATCH_BIAS = 6;
// The command loop prefetches the match source of the new distance this many after the next
// one, two lines of PREFETCH_LINE bytes, and the line after the source it has just copied.
constexpr std::size_t NEW_DISTANCE_AHEAD = 1;
constexpr std::size_t PREFETCH_LINE = 64;

enum Mode : unsigned {
    subtract = 0,
    raw = 1,
    subtract_first_apart = 2,
    subtract_by_4 = 3,
    raw_by_context = 4,
    subtract_by_16 = 5
};

struct Cursor {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::size_t left() const { return static_cast<std::size_t>(end - at); }
};

Result<void> bad() { return std::unexpected(Error::bad_command); }

// The recent distances stay in their slots; this list of 4-bit slot numbers gives their order,
// most recent first, so moving one to the front rewrites the list with a few shifts and masks and
// no branch on which one moves. The list's eighth entry names the free slot: a new distance is
// written there and moved to the front, and the slot of the one it pushes out becomes free. The
// list is a value apart from the slots so that it stays in a register while output bytes, which
// may alias anything in memory, are written.
class RecentOrder {
public:
    static constexpr unsigned NEW = RECENT_COUNT;

    unsigned free_slot() const { return list_ >> (4 * NEW); }

    // Moves entry `index` to the front; gives its slot.
    unsigned take(unsigned index) {
        const std::uint32_t slot = (list_ >> (4 * index)) & 15;
        list_ = (list_ & AFTER[index]) | (list_ & BEFORE[index]) << 4 | slot;
        return slot;
    }

private:
    // Per index, masks of the entries before it and of those after it.
    static constexpr std::array<std::uint32_t, NEW + 1> BEFORE = [] {
        std::array<std::uint32_t, NEW + 1> masks{};
        for (unsigned k = 0; k <= NEW; ++k) masks[k] = (std::uint32_t{1} << (4 * k)) - 1;
        return masks;
    }();
    static constexpr std::array<std::uint32_t, NEW + 1> AFTER = [] {
        std::array<std::uint32_t, NEW + 1> masks{};
        for (unsigned k = 0; k <= NEW; ++k) masks[k] = ~(BEFORE[k] << 4 | 15);
        return masks;
    }();

    std::uint32_t list_ = 0x76543210;
};

// Runs the commands of one chunk from position p, from one command stream or from eight taken by
// output position. All state lives in locals: the output bytes written here cannot alias them, so
// nothing is reloaded after each byte.
template <unsigned LiteralMode, bool Interleaved>
Result<void> run_commands(const ChunkOutput& out, const MultiArray& literal_streams, std::size_t stream_count,
                          std::size_t p, std::span<const Cursor> commands, std::size_t command_count,
                          std::span<const std::uint64_t> distances, std::span<const std::uint32_t> lengths) {
    std::uint8_t* const base = out.begin;
    const std::size_t c0 = out.c0;
    const std::size_t c1 = out.c1;
    std::uint8_t* const out_end = out.end;
    // Whether the output goes on for a whole long step after the chunk.
    const bool roomy = static_cast<std::size_t>(out_end - base) - c1 >= LONG_STEP;
    std::array<Cursor, MultiArray::MAX_OUTPUTS> lit{};
    for (std::size_t k = 0; k < stream_count; ++k) {
        const Bytes b = literal_streams.output(k);
        lit[k] = {b.data(), b.data() + b.size()};
    }
    // The main literal stream of modes 0 to 2, kept in registers.
    const std::uint8_t* lit0 = lit[0].at;
    const std::uint8_t* const lit0_end = lit[0].end;
    std::array<std::uint64_t, RECENT_COUNT + 1> recent;
    recent.fill(INITIAL_DISTANCE);
    RecentOrder order;
    std::uint64_t last = INITIAL_DISTANCE;

    auto stream_for = [&](std::size_t q) -> std::size_t {
        switch (LiteralMode) {
            case subtract_by_4: return (q - c0) & 3;
            case raw_by_context: return base[q - 1] >> 4;
            default: return (q - c0) & 15;
        }
    };

    // Literals at p per the chunk's mode; n is already checked against the chunk end.
    auto literals = [&](std::size_t n) {
        switch (LiteralMode) {
            case subtract:
            case raw:
                if (n > static_cast<std::size_t>(lit0_end - lit0)) return false;
                if constexpr (LiteralMode == subtract)
                    add_literals(base + p, lit0, n, last, out_end);
                else if (roomy && n <= WIDE)  // most runs: one step, the stream readable past its end
                    copy16(base + p, lit0);
                else
                    copy_literals(base + p, lit0, n, out_end);
                lit0 += n;
                p += n;
                return true;
            case subtract_first_apart:
                if (n == 0) return true;
                if (lit[1].left() < 1 || n - 1 > static_cast<std::size_t>(lit0_end - lit0)) return false;
                base[p] = static_cast<std::uint8_t>(*lit[1].at++ + base[p - last]);
                ++p;
                add_literals(base + p, lit0, n - 1, last, out_end);
                lit0 += n - 1;
                p += n - 1;
                return true;
            case raw_by_context: {
                // The previous byte picks the stream; it stays in a register between bytes.
                std::uint8_t previous = base[p - 1];
                for (const std::size_t stop = p + n; p < stop; ++p) {
                    Cursor& c = lit[previous >> 4];
                    if (c.at == c.end) return false;
                    previous = *c.at++;
                    base[p] = previous;
                }
                return true;
            }
            default:
                for (const std::size_t stop = p + n; p < stop; ++p) {
                    Cursor& c = lit[stream_for(p)];
                    if (c.at == c.end) return false;
                    const std::uint8_t v = *c.at++;
                    base[p] = LiteralMode == raw_by_context ? v : static_cast<std::uint8_t>(v + base[p - last]);
                }
                return true;
        }
    };

    // Match sources are often far back in the output, out of the nearer caches. A new distance
    // is often used within a few commands, and a recent one often carries on from where it
    // stopped. So when a match at distance `copied` ends at `next`, the source of the new distance
    // after next (`coming`) as seen from there, and the line after the source just copied, are
    // loaded into the cache. A prefetch never faults, so the addresses are computed as plain
    // numbers and not clamped to the output.
    auto prefetch_sources = [&](std::size_t next, std::uint64_t copied, std::uint64_t coming) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + next;
        __builtin_prefetch(reinterpret_cast<const void*>(at - coming));
        __builtin_prefetch(reinterpret_cast<const void*>(at - coming + PREFETCH_LINE));
        __builtin_prefetch(reinterpret_cast<const void*>(at - copied + PREFETCH_LINE));
    };

    std::array<Cursor, COMMAND_STREAMS> cmd{};
    std::copy(commands.begin(), commands.end(), cmd.begin());
    const std::uint64_t* off = distances.data();
    const std::uint64_t* const off_end = off + distances.size();
    const std::uint32_t* front = lengths.data();
    const std::uint32_t* back = front + lengths.size();
    const std::uint8_t* single = cmd[0].at;

    for (std::size_t i = 0; i < command_count; ++i) {
        std::uint8_t c;
        if constexpr (Interleaved) {
            Cursor& source = cmd[(p - c0) % COMMAND_STREAMS];
            if (source.at == source.end) return bad();
            c = *source.at++;
        } else {
            // The loop runs as many times as the stream has bytes.
            c = *single++;
        }
        // Both lengths come first, from the two ends of the length list, so one test bounds the
        // literals and the match together. Whether a length is listed is hard to predict, so both
        // listed values are read and selected without a branch: the list has a spare entry at its
        // end, and the back read stays at or after the front.
        const std::size_t literal_code = (c >> 3) & 3;
        const std::size_t match_code = c & 7;
        // 1 for a listed length (codes 3 and 7), else 0.
        const std::size_t listed_literals = (literal_code + 1) >> 2;
        const std::size_t listed_match = (match_code + 1) >> 3;
        const std::size_t front_value = *front;
        const std::size_t back_value = *(back - (back > front));
        const std::size_t n = listed_literals ? front_value : literal_code;
        const std::size_t m = listed_match ? back_value + LONG_MATCH_BIAS : match_code + 2;
        front += listed_literals;
        back -= listed_match;
        if ((front > back) | (n + m > c1 - p) || !literals(n)) return bad();

        // Distance oi, or a new one, moves to the front. The list of distances has spare entries
        // to read at its end.
        const unsigned oi = c >> 5;
        recent[order.free_slot()] = *off;
        const std::uint64_t d = recent[order.take(oi)];
        off += oi == RecentOrder::NEW;
        last = d;
        if ((off > off_end) | (d - 1 >= p)) return bad();
        prefetch_sources(p + m, d, off[NEW_DISTANCE_AHEAD]);
        // Matches here run long: each starts with a whole long step, so one of up to LONG_STEP
        // bytes takes no branch on its length. The steps write less than LONG_STEP bytes past the
        // match, inside the output when the chunk ends that far before it or by the room test,
        // and read only bytes written before them.
        if (d >= WIDE && (roomy || static_cast<std::size_t>(out_end - (base + p)) >= m + LONG_STEP))
            copy_long_match(base + p, base + p - d, m);
        else
            copy_match(base + p, d, m, out_end);
        p += m;
    }
    if (off != off_end || front != back || !literals(c1 - p)) return bad();
    return {};
}

}  // namespace

Result<void> decode_leviathan_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& s) {
    const Bytes payload = in.payload;
    if (mode > MAX_MODE) return std::unexpected(Error::bad_header);
    if (payload.size() < MIN_PAYLOAD) return std::unexpected(Error::truncated);
    const std::size_t chunk = out.c1 - out.c0;
    std::size_t& pos = in.pos;
    std::size_t p = in.start(out);

    auto offset_codes = read_offset_codes(in, s, chunk / 3, chunk / 3, chunk / 5);
    if (!offset_codes) return std::unexpected(offset_codes.error());
    const OffsetCodes& codes = *offset_codes;

    const std::size_t literal_streams = LITERAL_STREAMS_OF_MODE[mode];
    MultiArray& literals = s.literal_streams;
    if (literal_streams == 1) {
        auto decoded = decode_array(payload.subspan(pos), chunk, literals.bytes, in.budget);
        if (!decoded) return std::unexpected(decoded.error());
        pos += decoded->consumed;
        literals.bounds[0] = 0;
        literals.bounds[1] = decoded->size;
    } else {
        auto used = decode_multi_array(payload.subspan(pos), literal_streams, chunk, literals, in.budget);
        if (!used) return std::unexpected(used.error());
        pos += *used;
    }

    if (payload.size() - pos < 1) return std::unexpected(Error::truncated);
    std::array<Cursor, COMMAND_STREAMS> commands;
    std::size_t command_sources = 1;
    std::size_t command_count = 0;
    if (!(payload[pos] & 0x80)) {
        auto single = in.next_array(chunk, s.commands);
        if (!single) return std::unexpected(single.error());
        commands[0] = {single->data(), single->data() + single->size()};
        command_count = single->size();
    } else {
        if (payload[pos] != MULTI_COMMAND_MARKER) return std::unexpected(Error::bad_header);
        ++pos;
        auto used = decode_multi_array(payload.subspan(pos), COMMAND_STREAMS, chunk, s.command_streams, in.budget);
        if (!used) return std::unexpected(used.error());
        pos += *used;
        command_sources = COMMAND_STREAMS;
        for (std::size_t k = 0; k < COMMAND_STREAMS; ++k) {
            const Bytes b = s.command_streams.output(k);
            commands[k] = {b.data(), b.data() + b.size()};
            command_count += b.size();
        }
    }

    if (auto ok = decode_offset_bits(payload.subspan(pos), codes, s.distances, s.lengths); !ok) return ok;
    const std::size_t distance_count = s.distances.size();
    s.distances.resize(distance_count + 1 + NEW_DISTANCE_AHEAD);  // spare entries the command loop reads
    const std::span<const std::uint64_t> distances(s.distances.data(), distance_count);
    const std::size_t length_count = s.lengths.size();
    s.lengths.push_back(0);  // a spare entry the command loop reads
    const std::span<const std::uint32_t> lengths(s.lengths.data(), length_count);
    const std::span<const Cursor> sources = std::span(commands).first(command_sources);
    auto run = [&]<unsigned LiteralMode>() {
        if (command_sources == 1)
            return run_commands<LiteralMode, false>(out, literals, literal_streams, p, sources, command_count,
                                                    distances, lengths);
        return run_commands<LiteralMode, true>(out, literals, literal_streams, p, sources, command_count, distances,
                                               lengths);
    };
    switch (mode) {
        case subtract: return run.operator()<subtract>();
        case raw: return run.operator()<raw>();
        case subtract_first_apart: return run.operator()<subtract_first_apart>();
        case subtract_by_4: return run.operator()<subtract_by_4>();
        case raw_by_context: return run.operator()<raw_by_context>();
        default: return run.operator()<subtract_by_16>();
    }
}

}  // namespace quarn::lz
