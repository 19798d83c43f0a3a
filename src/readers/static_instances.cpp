#include "src/readers/static_instances.hpp"

#include <algorithm>
#include <optional>

#include "quarn-utils/cursor_steps.hpp"

namespace ombrel {
namespace {

using quarn::ByteCursor;
using quarn::IoError;

// Walks the resource's tables, each a u32 count and its entries. The first failed step is kept
// and every later step does nothing, so the table order reads as a plain list below.
class TableWalk {
public:
    enum class Strings { Read, PassOver };

    explicit TableWalk(ByteCursor& cursor) : cursor_(cursor) {}

    const std::optional<IoError>& error() const { return error_; }

    std::uint32_t u32() {
        if (error_) return 0;
        auto value = cursor_.read_u32();
        if (!value) error_ = value.error();
        return value.value_or(0);
    }

    // `count` sized strings; read ones must be UTF-8 and go to `kept` when given.
    void strings(std::uint64_t count, Strings how, std::vector<std::string>* kept = nullptr) {
        // A sized string takes at least its 4-byte length: no reservation beyond what the data backs.
        if (kept && !error_) kept->reserve(std::min<std::uint64_t>(count, cursor_.remaining() / 4));
        for (std::uint64_t i = 0; i < count && !error_; ++i) {
            if (how == Strings::PassOver) {
                check(quarn::skip_sized_string(cursor_));
                continue;
            }
            auto text = cursor_.read_sized_string();
            if (!text) {
                error_ = text.error();
            } else if (kept) {
                kept->push_back(std::move(*text));
            }
        }
    }

    // A counted list of strings.
    void string_table(Strings how, std::vector<std::string>* kept = nullptr) { strings(u32(), how, kept); }

    // `count` entries of `size` bytes that must be there.
    void read_fixed(std::uint64_t count, std::uint64_t size) {
        if (!error_) check(cursor_.read_view(count * size));
    }

    // `count` entries of `size` bytes stepped over unread.
    void pass_over_fixed(std::uint64_t count, std::uint64_t size) {
        if (!error_) check(quarn::skip(cursor_, static_cast<std::int64_t>(count * size)));
    }

    template <class Record>
    std::vector<Record> records(std::uint64_t count) {
        if (error_) return {};
        auto records = cursor_.read_array<Record>(count);
        if (!records) error_ = records.error();
        return std::move(records).value_or(std::vector<Record>{});
    }

private:
    template <class Result>
    void check(const Result& result) {
        if (!result) error_ = result.error();
    }

    ByteCursor& cursor_;
    std::optional<IoError> error_;
};

// The part-name and material-name tables leave out their first entry ("default_material" for
// the materials), so their count is one more than the strings stored.
std::uint32_t stored_after_first(std::uint32_t count) { return count == 0 ? 0 : count - 1; }

}  // namespace

ReadResult<StaticInstances> read_static_instances(ByteCursor& cursor) {
    using Strings = TableWalk::Strings;
    TableWalk walk(cursor);
    walk.strings(stored_after_first(walk.u32()), Strings::PassOver);  // part names
    walk.strings(stored_after_first(walk.u32()), Strings::Read);      // material names

    const std::uint32_t variant = walk.u32();
    if (walk.error()) return std::unexpected(*walk.error());
    if (variant == 1) {
        walk.read_fixed(walk.u32(), 4);
    } else if (variant == 2) {
        walk.strings(1, Strings::Read);
        walk.string_table(Strings::PassOver);
    } else {
        return std::unexpected(ReadError::Unsupported{});
    }

    StaticInstances instances;
    walk.string_table(Strings::Read, &instances.model_names);
    walk.string_table(Strings::Read);
    walk.string_table(Strings::PassOver);
    walk.pass_over_fixed(walk.u32(), 16);
    walk.read_fixed(walk.u32(), 8);  // two tables of u32 pairs
    walk.read_fixed(walk.u32(), 8);
    walk.string_table(Strings::Read);
    const std::uint32_t count = walk.u32();
    walk.strings(count, Strings::Read, &instances.instance_names);
    instances.records = walk.records<StaticInstanceRecord>(count);
    if (walk.error()) return std::unexpected(*walk.error());
    return instances;
}

}  // namespace ombrel
