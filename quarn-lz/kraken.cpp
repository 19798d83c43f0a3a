// Kraken chunks: literal, command, offset-code and length-code arrays plus a bit region; each
// command is a short literal run then a match, with three recent distances.
#include "quarn-lz/lz_chunk.hpp"
#include "quarn-lz/lz_copy.hpp"
#include "quarn-lz/offset_bits.hpp"

namespace quarn::lz {

namespace {

// Payloads shorter than this are refused as truncated before any array is read.
constexpr std::size_t MIN_PAYLOAD = 13;
// Mode 0 passes the most recent distance to add_literals with each literal run; mode 1 copies
// literals with copy_literals; any other mode is refused.
constexpr unsigned MODE_SUBTRACT = 0;
constexpr unsigned MODE_RAW = 1;

// Subtract picks the literal handling at compile time, so the command loop carries no per-run
// branch on the mode.
template <bool Subtract>
Result<void> run_commands(const ChunkOutput& out, std::size_t p, Bytes literals, Bytes commands,
                          const std::vector<std::uint64_t>& distances, const std::vector<std::uint32_t>& lengths) {
    std::uint8_t* const base = out.begin;
    const std::size_t c1 = out.c1;
    const std::uint8_t* lit = literals.data();
    const std::uint8_t* const lit_end = lit + literals.size();
    const std::uint64_t* off = distances.data();
    const std::uint64_t* const off_end = off + distances.size();
    const std::uint32_t* len = lengths.data();
    const std::uint32_t* const len_end = len + lengths.size();
    std::uint64_t r0 = INITIAL_DISTANCE;
    std::uint64_t r1 = INITIAL_DISTANCE;
    std::uint64_t r2 = INITIAL_DISTANCE;

    // Callers check n against both the literals left and the chunk end before calling, since this
    // advances lit and p unchecked.
    auto literal_run = [&](std::size_t n) {
        if constexpr (Subtract)
            add_literals(base + p, lit, n, r0, out.end);
        else
            copy_literals(base + p, lit, n, out.end);
        lit += n;
        p += n;
    };

    for (const std::uint8_t c : commands) {
        // The low two bits give a literal run of 0 to 2, and 3 means the run is the next entry of
        // the length list.
        std::size_t n = c & 3;
        if (n == 3) {
            if (len == len_end) return std::unexpected(Error::bad_command);
            n = *len++;
        }
        if (n > static_cast<std::size_t>(lit_end - lit) || n > c1 - p) return std::unexpected(Error::bad_command);
        literal_run(n);

        std::uint64_t d;
        // The top two bits pick the distance: 0 reuses r0, 1 and 2 move r1 or r2 to the front, and
        // 3 takes a new distance and drops r2. For example, with r0 = 5, r1 = 9 and r2 = 12, code
        // 2 gives d = 12, then r0 = 12, r1 = 5 and r2 = 9.
        switch (c >> 6) {
            case 0: d = r0; break;
            case 1:
                d = r1;
                r1 = r0;
                r0 = d;
                break;
            case 2:
                d = r2;
                r2 = r1;
                r1 = r0;
                r0 = d;
                break;
            default:
                if (off == off_end) return std::unexpected(Error::bad_command);
                d = *off++;
                r2 = r1;
                r1 = r0;
                r0 = d;
                break;
        }
        // Bits 2 to 5 give lengths 2 to 16; the value 15 (m = 17) instead takes 14 plus the next
        // listed length, so a listed 3 also gives 17.
        std::size_t m = ((c >> 2) & 15) + 2;
        if (m == 17) {
            if (len == len_end) return std::unexpected(Error::bad_command);
            m = 14 + std::size_t{*len++};
        }
        // Positions count from the output start, so d > p would read before it, and a zero
        // distance has no source.
        if (d == 0 || d > p || m > c1 - p) return std::unexpected(Error::bad_command);
        copy_match(base + p, d, m, out.end);
        p += m;
    }
    // Every distance and length must be used, and the literals left must fill the chunk's tail
    // exactly.
    if (off != off_end || len != len_end || static_cast<std::size_t>(lit_end - lit) != c1 - p)
        return std::unexpected(Error::bad_command);
    literal_run(c1 - p);
    return {};
}

}  // namespace

Result<void> decode_kraken_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& s) {
    const Bytes payload = in.payload;
    if (mode != MODE_SUBTRACT && mode != MODE_RAW) return std::unexpected(Error::bad_header);
    if (payload.size() < MIN_PAYLOAD) return std::unexpected(Error::truncated);
    const std::size_t chunk = out.c1 - out.c0;
    std::size_t& pos = in.pos;
    std::size_t p = in.start(out);
    if (payload[pos] & 0x80) return std::unexpected(Error::bad_header);

    auto literals = in.next_array(chunk, s.literals);
    if (!literals) return std::unexpected(literals.error());
    auto commands = in.next_array(chunk, s.commands);
    if (!commands) return std::unexpected(commands.error());
    if (payload.size() - pos < 3) return std::unexpected(Error::truncated);

    auto offset_codes = read_offset_codes(in, s, commands->size(), std::nullopt, chunk / 4);
    if (!offset_codes) return std::unexpected(offset_codes.error());
    const OffsetCodes& codes = *offset_codes;

    // The distance and length lists are filled in command order and consumed front to back by
    // run_commands.
    if (auto ok = decode_offset_bits(payload.subspan(pos), codes, s.distances, s.lengths); !ok) return ok;
    // Each mode has its own instantiation of the command loop.
    if (mode == MODE_SUBTRACT) return run_commands<true>(out, p, *literals, *commands, s.distances, s.lengths);
    return run_commands<false>(out, p, *literals, *commands, s.distances, s.lengths);
}

}  // namespace quarn::lz
