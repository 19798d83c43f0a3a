/*
 * Implements AnimationCurve's non-template members. A curve's kind picks the variant alternative
 * once, in the constructor, and key_count, reserve and release_keys then visit whichever vector
 * that is.
 */
#include "quarn-animation/animation.hpp"

namespace quarn {

AnimationCurve::AnimationCurve(AnimationCurveKind kind, std::string name, AnimationCurveMode mode)
    : kind_(kind), name_(std::move(name)), mode_(mode), keys_(empty_keys(kind)) {}

std::size_t AnimationCurve::key_count() const {
    return std::visit([](const auto& keys) { return keys.size(); }, keys_);
}

void AnimationCurve::reserve(std::size_t count) {
    std::visit([count](auto& keys) { keys.reserve(count); }, keys_);
}

// Assigning a fresh empty vector, rather than clearing, gives back the capacity. Choosing it by
// kind_ keeps the same alternative, so later add_key calls still land.
void AnimationCurve::release_keys() { keys_ = empty_keys(kind_); }

AnimationCurve::Keys AnimationCurve::empty_keys(AnimationCurveKind kind) {
    switch (kind) {
        case AnimationCurveKind::Translation:
        case AnimationCurveKind::Scale: return std::vector<AnimationKey<Vector3>>{};
        case AnimationCurveKind::Rotation: return std::vector<AnimationKey<Quaternion>>{};
        case AnimationCurveKind::Visibility: return std::vector<AnimationKey<bool>>{};
        case AnimationCurveKind::Float: return std::vector<AnimationKey<float>>{};
        case AnimationCurveKind::Notification: break;
    }
    // A kind value outside the named ones holds frames only, like a notification.
    return std::vector<AnimationKey<NoValue>>{};
}

}  // namespace quarn
