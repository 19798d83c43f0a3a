/*
 * Tests read_static_instances, which reads a resource of model names, part and material name
 * tables, instance names, and one record per instance holding a model index and a transform.
 * Layout variants 1 and 2 are read; any other variant is refused. Bytes are built by
 * static_instances_resource from StaticInstancesFields. The tests cover both variants, part and
 * material counts of 0 and 1, which strings are checked as UTF-8, a short read at every possible
 * cut, and a huge instance count.
 */
#include "src/readers/static_instances.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/world_resources.hpp"

namespace ombrel {
namespace {

using fixtures::static_instances_resource;
using fixtures::StaticInstancesFields;

// Reads from a bare cursor over the given bytes.
ReadResult<StaticInstances> read(const std::vector<std::uint8_t>& bytes) {
    quarn::ByteCursor cursor(bytes);
    return read_static_instances(cursor);
}

// Model indexes run opposite to model order, so swapped indexes would show. The crate keeps the
// default rotation and scale.
StaticInstancesFields two_instances() {
    return {
        .model_names = {"models/crate.lwo", "models/vase"},
        .instances = {
            {.model_index = 1, .name = "vase_01", .position = {1, 2, 3}, .rotation = {0, 0, 1, 0}, .scale = {2, 3, 4}},
            {.model_index = 0, .name = "crate_01", .position = {-1, 0, 0.5f}}}};
}

TEST(StaticInstances, ReadsNamesAndRecordsOfBothVariants) {
    for (const std::uint32_t variant : {1u, 2u}) {
        auto fields = two_instances();
        fields.variant = variant;
        const auto instances = read(static_instances_resource(fields));
        ASSERT_TRUE(instances) << "variant " << variant;
        EXPECT_EQ(instances->model_names, fields.model_names);
        // Instance names come back in record order, apart from the records themselves.
        EXPECT_EQ(instances->instance_names, (std::vector<std::string>{"vase_01", "crate_01"}));
        ASSERT_EQ(instances->records.size(), 2u);
        const auto& vase = instances->records[0];
        EXPECT_EQ(vase.model_index, 1);
        // The accessors turn each record's stored transform into vector and quaternion values.
        EXPECT_EQ(vase.position_vector(), (quarn::Vector3{1, 2, 3}));
        EXPECT_EQ(vase.rotation_quaternion(), (quarn::Quaternion{0, 0, 1, 0}));
        EXPECT_EQ(vase.scale_vector(), (quarn::Vector3{2, 3, 4}));
        EXPECT_EQ(instances->records[1].model_index, 0);
        EXPECT_EQ(instances->records[1].position_vector(), (quarn::Vector3{-1, 0, 0.5f}));
    }
}

// The part and material tables leave out their implied first entry: counts 0 and 1 both store none.
TEST(StaticInstances, CountsOfZeroAndOneStoreNoNames) {
    // Both counts are paired with empty name lists, and the two records must still be reached.
    for (const std::uint32_t count : {0u, 1u}) {
        auto fields = two_instances();
        fields.part_count = count;
        fields.part_names = {};
        fields.material_count = count;
        fields.material_names = {};
        const auto instances = read(static_instances_resource(fields));
        ASSERT_TRUE(instances) << "count " << count;
        EXPECT_EQ(instances->records.size(), 2u);
    }
}

TEST(StaticInstances, RefusesVariantsOtherThanOneAndTwo) {
    // 0, 3 and the largest u32 all give Unsupported.
    for (const std::uint32_t variant : {0u, 3u, 0xFFFFFFFFu}) {
        auto fields = two_instances();
        fields.variant = variant;
        const auto instances = read(static_instances_resource(fields));
        ASSERT_FALSE(instances);
        EXPECT_TRUE(instances.error().is<ReadError::Unsupported>()) << variant;
    }
}

// Read strings must be UTF-8; strings passed over are never decoded.
TEST(StaticInstances, ChecksOnlyTheStringsItReads) {
    // The two bytes after "bad" do not form valid UTF-8.
    const std::string invalid = "bad\xC3(";
    struct Case {
        const char* what;
        void (*corrupt)(StaticInstancesFields&, const std::string&);
        bool reads;
    };
    // A bad part name still reads, because part names are passed over by length. Material, model
    // and instance names are decoded, so a bad one of these fails as invalid_data.
    const Case cases[] = {
        {"part name", [](StaticInstancesFields& s, const std::string& t) { s.part_names = {t}; }, true},
        {"material name", [](StaticInstancesFields& s, const std::string& t) { s.material_names = {t}; }, false},
        {"model name", [](StaticInstancesFields& s, const std::string& t) { s.model_names[0] = t; }, false},
        {"instance name", [](StaticInstancesFields& s, const std::string& t) { s.instances[0].name = t; }, false},
    };
    for (const auto& c : cases) {
        auto fields = two_instances();
        c.corrupt(fields, invalid);
        const auto instances = read(static_instances_resource(fields));
        EXPECT_EQ(instances.has_value(), c.reads) << c.what;
        if (!instances) {
            EXPECT_EQ(instances.error(), ReadError(quarn::IoError::invalid_data())) << c.what;
        }
    }
}

// Every cut of the resource fails as a short read, wherever it falls: inside a table, a string
// that is passed over by its length, or the records.
TEST(StaticInstances, EveryTruncationIsAShortRead) {
    for (const std::uint32_t variant : {1u, 2u}) {
        auto fields = two_instances();
        fields.variant = variant;
        const auto bytes = static_instances_resource(fields);
        // Every prefix from zero bytes up to one byte short of the whole resource must fail with
        // unexpected_eof, never a different error.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const auto instances = read(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
            ASSERT_FALSE(instances) << "variant " << variant << ", " << length << " bytes";
            EXPECT_EQ(instances.error(), ReadError(quarn::IoError::unexpected_eof()))
                << "variant " << variant << ", " << length << " bytes";
        }
    }
}

// A count near 2^32 fails on the bytes it lacks, without sizing anything by the count.
TEST(StaticInstances, HugeCountFailsAsAShortRead) {
    // Without instances the instance count is the resource's last u32.
    auto bytes = static_instances_resource({.model_names = {"m"}});
    // The count now claims far more instances than bytes follow, and the read must still end as a
    // short read.
    fixtures::patch_u32(bytes, bytes.size() - 4, 0xFFFFFFFF);
    const auto instances = read(bytes);
    ASSERT_FALSE(instances);
    EXPECT_EQ(instances.error(), ReadError(quarn::IoError::unexpected_eof()));
}

}  // namespace
}  // namespace ombrel
