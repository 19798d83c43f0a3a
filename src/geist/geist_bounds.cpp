#include "src/geist/geist_bounds.hpp"

#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

namespace {

ReadError refusal(std::string_view bound) { return ReadError::Unsupported{bound}; }

}  // namespace

ReadResult<void> GeistBudget::spend_work(std::uint64_t nanoseconds) {
    if (nanoseconds > work_left_) {
        static_assert(MAX_WORK == 2'000'000'000);
        return std::unexpected(refusal("a geist entry whose reading and running would take more than about 2 s"));
    }
    work_left_ -= nanoseconds;
    return {};
}

ReadResult<void> GeistBudget::check_recorded(std::uint64_t keys) const {
    if (keys > recorded_left_) {
        static_assert(MAX_RECORDED_KEYS == 20 << 20);
        return std::unexpected(refusal("geist motions of one entry that would record more than 20 Mi keys"));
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
    static_assert(MAX_GEIST_LOAD_BYTES == 400 << 20);
    return refusal("geist keys that would take more than 400 MiB of memory at once");
}

}  // namespace ombrel
