// One visitor from several lambdas, for std::visit over a variant.
#pragma once

namespace quarn {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace quarn
