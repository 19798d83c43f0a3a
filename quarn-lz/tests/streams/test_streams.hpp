// The vendor-made test streams in testdata/lz: loading, and the container around them.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace quarn::lz::testing {

struct TestStream {
    std::string file;
    std::string file_sha256;
};

inline void PrintTo(const TestStream& s, std::ostream* os) { *os << s.file; }

inline const std::string DECODED_SHA256 = "0e82e54e695c1938e4193448022543845b33020c8be6bf3bf3ead2224903e08c";

inline const std::vector<TestStream> TEST_STREAMS = {
    {"xml.kraken", "af3b00ad19f8d649fce56027c01abc19c4021fb763aefa2d6ce4be51e1bf0cf8"},
    {"xml.mermaid", "81d96043f5771d5ae41a5e89721ceb233913745681fa67b9d6720234f5496d92"},
    {"xml.selkie", "582d66b3dc1578445305dbdf876121d6955d747d567ea617aa7eaede49209f5e"},
    {"xml.leviathan", "1411519629423982bfcc6e700bf447360074d8018a659e094c90a03e0a3754a6"},
};

// A whole file; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);
// A file of testdata/lz.
std::vector<std::uint8_t> read_test_file(const std::string& name);

// The container: a little-endian raw size (u64, or u32 when the u64 reads as >= 2^40), then the stream.
struct Container {
    std::uint64_t raw_size;
    std::span<const std::uint8_t> stream;
};
Container open_container(std::span<const std::uint8_t> file);

}  // namespace quarn::lz::testing
