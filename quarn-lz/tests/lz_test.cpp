#include <gtest/gtest.h>

#include "quarn-lz/lz.hpp"
#include "sha256.hpp"
#include "test_streams.hpp"

namespace quarn::lz::testing {
namespace {

class VendorStream : public ::testing::TestWithParam<TestStream> {};

TEST_P(VendorStream, DecodesToPublishedDigest)
{
    const auto file = read_test_file(GetParam().file);
    ASSERT_EQ(sha256_hex(file), GetParam().file_sha256) << "test file missing or altered";
    const Container c = open_container(file);
    std::vector<std::uint8_t> out(c.raw_size);
    const auto result = decompress(c.stream, out);
    ASSERT_TRUE(result.has_value()) << to_string(result.error());
    EXPECT_EQ(*result, out.size());
    EXPECT_EQ(sha256_hex(out), decoded_sha256);
}

INSTANTIATE_TEST_SUITE_P(All, VendorStream, ::testing::ValuesIn(test_streams),
                         [](const auto& info) { return info.param.file.substr(4); });

}  // namespace
}  // namespace quarn::lz::testing
