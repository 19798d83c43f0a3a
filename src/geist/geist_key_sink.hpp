// KeySink: hands the keys of one body's load to the emulator within the body's frame count, the
// load's memory bound and the entry's work budget (geist_bounds.hpp). Memory counts what the frame
// lists and their entries in the table of lists hold, with a growing list's old buffer beside its
// new one, the emulator's bone maps and graph, the other bytes held beside them, and what
// interpolation and the run will add (geist_memory.hpp): a body is refused as soon as any of them
// would pass the bound, before it is taken. The keys the run will apply, read or made by
// interpolation, are kept keys of the budget.
#pragma once

#include <cstdint>

#include "src/archive/read_error.hpp"
#include "src/geist/geist_bounds.hpp"
#include "src/geist/geist_emulator.hpp"

namespace ombrel {

class KeySink {
public:
    // Counts what the emulator holds already: its bone maps, its graph and the keys of a previous
    // body. `runs`: the loaded emulator will be run, so its run is paid for. `bytes_beside`: what
    // the caller holds beside this load, such as the animations of earlier runs.
    KeySink(GeistEmulator& emulator, GeistBudget& budget, bool runs, std::uint64_t bytes_beside);

    // Sets the frame count and rate, before any key is added; refuses a body whose keys so far or
    // whose run's recorded keys pass the memory bound, and pays for the run when the body runs.
    // Errors: Unsupported naming the bound, for more than 65535 frames too.
    ReadResult<void> start(std::uint32_t frame_count, std::uint32_t frame_rate);

    // Bytes about to be held beside the keys until release_held: decoded chunks and copies of a
    // body's tables. Errors: Unsupported naming the memory bound.
    ReadResult<void> hold(std::uint64_t bytes);
    void release_held() { held_bytes_ = 0; }

    // Appends a key to its frame's list, made for the frame's first key; the key is kept when the
    // graph has a variable of its name and its frame holds fewer keys than the graph has
    // variables. Errors: Unsupported for a key past the body's frames, and naming the bound for
    // memory or work past it.
    ReadResult<void> add(std::uint32_t frame, std::uint32_t name_hash, GeistValue value);

    // Interpolation fills every frame between a variable's first and last key: those keys must
    // fit beside interpolation's copy of the keys read with its bookkeeping of their groups, and
    // beside the keys the run records; they are made and then applied on two frames each, and
    // those made for the graph's variables are kept. Called once the held bytes are released.
    ReadResult<void> check_interpolated_size();

private:
    bool fits(std::uint64_t transient) const;

    GeistEmulator& emulator_;
    GeistBudget& budget_;
    bool runs_;
    std::uint64_t beside_bytes_;
    std::uint64_t read_ = 0;
    std::uint64_t capacity_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t held_bytes_ = 0;
    std::uint64_t recorded_ = 0;
};

}  // namespace ombrel
