#include "quarn-lz/lz_chunk.hpp"
namespace quarn::lz {
Result<void> decode_leviathan_chunk(Bytes, unsigned, const ChunkOutput&, ChunkScratch&) { return std::unexpected(Error::bad_header); }
}
