#include "src/geist/geist_bounds.hpp"

#include <fmt/format.h>

#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

namespace {

ReadError refusal(std::string bound) { return ReadError::Unsupported{std::move(bound)}; }

}  // namespace

ReadResult<void> GeistBudget::spend_work(std::uint64_t nanoseconds) {
    if (nanoseconds > work_left_) {
        return std::unexpected(refusal(fmt::format(
            "a geist entry whose reading and running would take more than about {} s", MAX_WORK / 1'000'000'000)));
    }
    work_left_ -= nanoseconds;
    return {};
}

ReadResult<void> GeistBudget::check_recorded(std::uint64_t keys) const {
    if (keys > recorded_left_) {
        return std::unexpected(
            refusal(fmt::format("geist motions of one entry that would record more than {} keys", MAX_RECORDED_KEYS)));
    }
    return {};
}

ReadResult<void> GeistBudget::spend_run(const GeistEmulator& emulator) {
    const std::uint64_t recorded = emulator.recorded_key_count();
    if (auto fits = check_recorded(recorded); !fits) return fits;
    std::uint64_t per_frame = emulator.nodes.size() * geist_cost::NODE;
    for (const auto& opcode : emulator.opcodes) per_frame += opcode->cost();
    // Nodes and opcodes number far below 2^32 and frames at most 65535: nothing here overflows.
    const std::uint64_t work = per_frame * emulator.frame_count + recorded * geist_cost::RECORDED_KEY;
    if (auto spent = spend_work(work); !spent) return spent;
    recorded_left_ -= recorded;
    return {};
}

ReadError geist_memory_refusal() {
    return refusal(
        fmt::format("geist keys that would take more than {} MiB of memory at once", MAX_GEIST_LOAD_BYTES >> 20));
}

}  // namespace ombrel
