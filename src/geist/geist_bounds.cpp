/*
 * Keeps one entry's running totals of work and recorded keys and turns any bound passed into an
 * Unsupported refusal that names it. The load checks or spends each piece of work and each run
 * here before taking it, and checks each buffer against the memory bound here too. Only spend_work
 * and spend_run raise spent_, each after its check passes, and allowed work only grows with
 * recorded_ and kept_, so the subtractions in the checks never go below zero.
 */
#include "src/geist/geist_bounds.hpp"

#include <algorithm>

#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

namespace {

// The bound text must be non-empty, since names_a_bound tells a bound refusal from a layout
// refusal by that alone.
ReadError refusal(std::string_view bound) { return ReadError::Unsupported{bound}; }

ReadError work_refusal() {
    // Ties the message's "2 s" and "a microsecond a key" to the constants, so changing either
    // breaks the build.
    static_assert(GeistBudget::BASE_WORK == 2'000'000'000 && GeistBudget::WORK_PER_RECORDED_KEY == 1000);
    return refusal(
        "a geist entry whose work would take more than about 2 s, or more than a microsecond for each key it records");
}

ReadError work_besides_runs_refusal() {
    static_assert(GeistBudget::BASE_WORK == 2'000'000'000);
    return refusal(
        "geist key data that would take more than about 2 s to read, beyond a microsecond for each key the runs use");
}

}  // namespace

std::uint64_t GeistBudget::allowed_work(std::uint64_t recorded_keys) {
    // Recording 3 Mi keys allows 3,145,728,000 ns, past the 2e9 floor; 1 Mi keys allows only the
    // 2e9 floor.
    return std::max(BASE_WORK, recorded_keys * WORK_PER_RECORDED_KEY);
}

// Kept keys past those recorded earn nothing: at most 10 Mi of them earn, so nothing overflows.
std::uint64_t GeistBudget::allowed_work_besides_runs() const {
    return BASE_WORK + std::min(kept_, recorded_) * WORK_PER_RECORDED_KEY;
}

ReadResult<void> GeistBudget::check_work(std::uint64_t nanoseconds) const {
    // The total bound is tested first, so an entry past both is refused with the message that
    // names the total.
    if (nanoseconds > allowed_work(recorded_) - spent_) return std::unexpected(work_refusal());
    if (nanoseconds > allowed_work_besides_runs() - spent_besides_runs_) {
        return std::unexpected(work_besides_runs_refusal());
    }
    return {};
}

ReadResult<void> GeistBudget::spend_work(std::uint64_t nanoseconds) {
    if (auto fits = check_work(nanoseconds); !fits) return fits;
    // Work besides the runs also counts towards the total, so it shrinks what the runs may take.
    spent_ += nanoseconds;
    spent_besides_runs_ += nanoseconds;
    return {};
}

ReadResult<void> GeistBudget::check_run(const GeistRunCost& cost) const {
    // Recorded keys are tested before work, and the work is weighed against the allowance these
    // keys would raise it to.
    if (cost.recorded_keys > MAX_RECORDED_KEYS - recorded_) {
        static_assert(MAX_RECORDED_KEYS == 10 << 20);
        return std::unexpected(refusal("geist motions of one entry that would record more than 10 Mi keys"));
    }
    if (cost.work > allowed_work(recorded_ + cost.recorded_keys) - spent_) return std::unexpected(work_refusal());
    return {};
}

ReadResult<void> GeistBudget::spend_run(const GeistRunCost& cost) {
    if (auto fits = check_run(cost); !fits) return fits;
    // Runs do not add to spent_besides_runs_, so they never eat the allowance for reading keys.
    spent_ += cost.work;
    recorded_ += cost.recorded_keys;
    return {};
}

GeistRunCost geist_run_cost(const GeistEmulator& emulator) {
    const std::uint64_t recorded = emulator.recorded_key_count();
    // Ten nodes and opcodes costing 500 give 1,500 ns a frame; over 60 frames, with 600 recorded
    // keys, that is 90,000 + 90,000 ns.
    std::uint64_t per_frame = emulator.nodes.size() * geist_cost::NODE;
    for (const auto& opcode : emulator.opcodes) per_frame += opcode->cost();
    // Nodes and opcodes number far below 2^32 and frames at most 65535: nothing here overflows.
    return {per_frame * emulator.frame_count + recorded * geist_cost::RECORDED_KEY, recorded};
}

ReadError geist_memory_refusal() {
    static_assert(MAX_GEIST_LOAD_BYTES == 400 << 20);
    return refusal("a geist load that would take more than 400 MiB of memory at once");
}

ReadResult<void> fit_load_memory(std::uint64_t held, std::uint64_t bytes) {
    // Testing held first keeps the subtraction from wrapping; with 390 MiB held, 20 MiB more
    // passes the 10 MiB left and is refused.
    if (held > MAX_GEIST_LOAD_BYTES || bytes > MAX_GEIST_LOAD_BYTES - held) {
        return std::unexpected(geist_memory_refusal());
    }
    return {};
}

}  // namespace ombrel
