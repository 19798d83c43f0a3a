// Key interpolation and the frame-by-frame run of a loaded graph into an Animation.
#include <algorithm>
#include <map>
#include <numeric>
#include <tuple>

#include "quarn-utils/unicode_case.hpp"
#include "src/geist/geist_emulator.hpp"
#include "src/geist/geist_math.hpp"
#include "src/geist/geist_memory.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

using namespace geist_math;

namespace {

// A key with where it came from; the value's kind is its group's kind.
struct FrameKey {
    std::uint32_t name_hash;
    std::uint32_t frame;
    std::uint32_t order;  // position in its frame's list: a later key on one frame wins
    GeistValue value;
};
static_assert(sizeof(FrameKey) == geist_memory::GROUPED_KEY);

bool same_group(const FrameKey& a, const FrameKey& b) {
    return a.name_hash == b.name_hash && a.value.index() == b.value.index();
}

// Every key, taken out of the frame lists, in ascending (name hash, kind, frame) order with the
// later of two keys on one frame of one group kept.
std::vector<FrameKey> take_keys_by_group(quarn::HashMap<std::uint32_t, std::vector<GeistKey>>& keys) {
    std::size_t total = 0;
    for (const auto& [frame, list] : keys) total += list.size();
    std::vector<FrameKey> all;
    all.reserve(total);
    for (auto& [frame, list] : keys) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            all.push_back({list[i].name_hash, frame, static_cast<std::uint32_t>(i), list[i].value});
        }
        std::vector<GeistKey>().swap(list);  // its memory serves the lists made next
    }
    keys.clear();
    std::sort(all.begin(), all.end(), [](const FrameKey& a, const FrameKey& b) {
        return std::tuple(a.name_hash, a.value.index(), a.frame, a.order) <
               std::tuple(b.name_hash, b.value.index(), b.frame, b.order);
    });
    auto kept = all.begin();
    for (auto key = all.begin(); key != all.end(); ++key) {
        if (kept != all.begin() && same_group(*(kept - 1), *key) && (kept - 1)->frame == key->frame) --kept;
        *kept++ = *key;
    }
    all.erase(kept, all.end());
    return all;
}

// One variable and kind: its keys are grouped[begin .. end), in frame order.
struct KeyGroup {
    std::uint32_t begin;
    std::uint32_t end;
};

std::vector<KeyGroup> key_groups(const std::vector<FrameKey>& grouped) {
    std::vector<KeyGroup> groups;
    for (std::uint32_t i = 0; i < grouped.size(); ++i) {
        if (i == 0 || !same_group(grouped[i - 1], grouped[i])) groups.push_back({i, i});
        groups.back().end = i + 1;
    }
    return groups;
}

GeistValue interpolate(const GeistValue& p, const GeistValue& n, float t) {
    auto lerp = [t](float a, float b) { return (b - a) * t + a; };
    switch (kind_of(p)) {
        case GeistValueKind::Float: return lerp(std::get<float>(p), std::get<float>(n));
        case GeistValueKind::Vector3: {
            const auto& a = std::get<Vector3>(p);
            const auto& b = std::get<Vector3>(n);
            return Vector3{lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
        }
        case GeistValueKind::Angle: {
            const auto& a = std::get<GeistAngle>(p);
            const auto& b = std::get<GeistAngle>(n);
            auto r = blend_spherical<2>({a.first, a.second}, {b.first, b.second}, t);
            return GeistAngle{r[0], r[1]};
        }
        case GeistValueKind::Quaternion:
            return quaternion_of(
                blend_spherical(components(std::get<Quaternion>(p)), components(std::get<Quaternion>(n)), t));
    }
    return p;
}

// One node's model transform from its parent's (identity for a root), or none when a bound
// variable does not exist.
std::optional<GeistNodeTransform> local_transform(const GeistEmulator& emulator, const GeistNode& node,
                                                  const GeistNodeTransform* parent) {
    const Quaternion parent_rotation = parent ? parent->model_rotation : Quaternion{};
    const Vector3 parent_position = parent ? parent->model_position : Vector3{};
    GeistNodeTransform result;

    if (node.position_variable == GEIST_UNBOUND_POSITION) {
        result.model_position = add(parent_position, rotate_matrix(parent_rotation, node.bind_position));
    } else {
        const GeistValue* value = emulator.lookup(node.position_variable);
        if (value == nullptr) return std::nullopt;
        result.model_position = add(value_or_default<Vector3>(*value), node.offset);
        result.position_key = rotate_matrix(conjugate(parent_rotation), sub(result.model_position, parent_position));
    }

    if (node.scale_variable != GEIST_UNBOUND_SCALE) {
        const GeistValue* value = emulator.lookup(node.scale_variable);
        if (value == nullptr) return std::nullopt;
        result.scale_key = value_or_default<float>(*value);
    }

    if (node.orientation_variable == GEIST_UNBOUND_ORIENTATION) {
        result.model_rotation = multiply(parent_rotation, node.bind_rotation);
    } else {
        const GeistValue* value = emulator.lookup(node.orientation_variable);
        if (value == nullptr) return std::nullopt;
        result.model_rotation = multiply(value_or_default<Quaternion>(*value), node.rotation);
        result.rotation_key = multiply(inverse(parent_rotation), result.model_rotation);
    }
    return result;
}

// Node transforms of one frame, each computed once, parents first, without recursion. A parent
// link that leads back onto the chain being walked counts as none.
class TransformCache {
public:
    void reset(std::size_t node_count) {
        results_.assign(node_count, std::nullopt);
        state_.assign(node_count, State::New);
    }

    std::optional<GeistNodeTransform> evaluate(const GeistEmulator& emulator, std::size_t index) {
        const std::size_t count = emulator.nodes.size();
        if (index >= count) return std::nullopt;
        if (state_[index] == State::Done) return results_[index];
        chain_.clear();
        bool top_has_parent = false;
        for (std::size_t node = index;;) {
            state_[node] = State::OnChain;
            chain_.push_back(node);
            auto parent = emulator.nodes[node].parent;
            if (!parent || *parent >= count || state_[*parent] == State::OnChain) break;
            if (state_[*parent] == State::Done) {
                top_has_parent = true;
                break;
            }
            node = *parent;
        }
        for (std::size_t i = chain_.size(); i-- > 0;) {
            const std::size_t node = chain_[i];
            const bool has_parent = i + 1 < chain_.size() || top_has_parent;
            const std::optional<GeistNodeTransform>* parent =
                has_parent ? &results_[*emulator.nodes[node].parent] : nullptr;
            results_[node] = parent && !*parent
                                 ? std::nullopt
                                 : local_transform(emulator, emulator.nodes[node], parent ? &**parent : nullptr);
            state_[node] = State::Done;
        }
        return results_[index];
    }

private:
    enum class State : std::uint8_t { New, OnChain, Done };
    std::vector<std::optional<GeistNodeTransform>> results_;
    std::vector<State> state_;
    std::vector<std::size_t> chain_;
};

// Curves in the order of their first key, found by (lower-cased node name, kind). Nodes whose
// names match feed one curve; each feeds it a key on every frame from its first, so the curve is
// made with room for all of them.
class CurveSet {
public:
    explicit CurveSet(std::uint32_t frame_count) : frame_count_(frame_count) {}

    // One more node will feed the curve of this name and kind, before the first key is added.
    void expect_feeder(const std::string& name, quarn::AnimationCurveKind kind) { ++feeders_[{name, kind}]; }

    template <class Value>
    void add(const std::string& name, quarn::AnimationCurveKind kind, Value value, std::uint32_t frame,
             std::size_t& slot) {
        if (slot == NONE) {
            auto [found, created] = index_.try_emplace({name, kind}, curves_.size());
            if (created) {
                curves_.emplace_back(kind, name, quarn::AnimationCurveMode::Absolute);
                curves_.back().reserve(feeders_[{name, kind}] * (frame_count_ - frame));
            }
            slot = found->second;
        }
        curves_[slot].add_key(value, frame);
    }

    std::vector<quarn::AnimationCurve> take() && { return std::move(curves_); }

    static constexpr std::size_t NONE = SIZE_MAX;

private:
    std::uint32_t frame_count_;
    std::vector<quarn::AnimationCurve> curves_;
    std::map<std::pair<std::string, quarn::AnimationCurveKind>, std::size_t> index_;
    std::map<std::pair<std::string, quarn::AnimationCurveKind>, std::size_t> feeders_;
};

}  // namespace

void GeistEmulator::interpolate_keys() {
    const std::vector<FrameKey> grouped = take_keys_by_group(keys);
    const std::vector<KeyGroup> groups = key_groups(grouped);
    // Frame by frame, each list made at once at its final size, with the groups that span the
    // frame in group order; `next[g]` is the first key of group g on or after the frame.
    std::vector<std::uint32_t> by_first_frame(groups.size());
    std::iota(by_first_frame.begin(), by_first_frame.end(), 0u);
    std::stable_sort(by_first_frame.begin(), by_first_frame.end(), [&](std::uint32_t a, std::uint32_t b) {
        return grouped[groups[a].begin].frame < grouped[groups[b].begin].frame;
    });
    std::vector<std::uint32_t> next(groups.size());
    for (std::uint32_t g = 0; g < groups.size(); ++g) next[g] = groups[g].begin;
    std::vector<std::uint32_t> spanning, starting;
    auto start = by_first_frame.begin();
    for (std::uint64_t f = 0; start != by_first_frame.end() || !spanning.empty(); ++f) {
        if (spanning.empty()) f = grouped[groups[*start].begin].frame;
        starting.clear();
        for (; start != by_first_frame.end() && grouped[groups[*start].begin].frame == f; ++start) {
            starting.push_back(*start);
        }
        const auto middle = spanning.insert(spanning.end(), starting.begin(), starting.end());
        std::inplace_merge(spanning.begin(), middle, spanning.end());

        std::vector<GeistKey>& list = keys[static_cast<std::uint32_t>(f)];
        list.reserve(spanning.size());
        for (std::uint32_t g : spanning) {
            const FrameKey& key = grouped[next[g]];
            if (key.frame == f) {
                list.push_back({key.name_hash, key.value});
                ++next[g];
                continue;
            }
            const FrameKey& previous = grouped[next[g] - 1];
            const float span = static_cast<float>(key.frame - previous.frame);
            const float t = static_cast<float>(static_cast<std::uint32_t>(f) - previous.frame) / span;
            list.push_back({key.name_hash, interpolate(previous.value, key.value, t)});
        }
        std::erase_if(spanning, [&](std::uint32_t g) { return next[g] == groups[g].end; });
    }
}

GeistEmulator::InterpolatedKeyCount GeistEmulator::interpolated_key_count() const {
    // A group by its name hash and kind, in one word, with the frame of one of its keys.
    struct Slot {
        std::uint64_t group;
        std::uint32_t frame;
    };
    std::size_t total = 0;
    for (const auto& [frame, list] : keys) total += list.size();
    std::vector<Slot> slots;
    slots.reserve(total);
    for (const auto& [frame, list] : keys) {
        for (const GeistKey& key : list)
            slots.push_back({std::uint64_t{key.name_hash} << 2 | key.value.index(), frame});
    }
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return std::tie(a.group, a.frame) < std::tie(b.group, b.frame); });
    InterpolatedKeyCount count;
    bool for_graph = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const bool continues = i > 0 && slots[i - 1].group == slots[i].group;
        if (!continues) {
            count.keys += 1;
            count.groups += 1;
            for_graph = keyed_variable(static_cast<std::uint32_t>(slots[i].group >> 2)).has_value();
            continue;
        }
        const std::uint32_t step = slots[i].frame - slots[i - 1].frame;
        count.keys += step;
        if (for_graph && step > 1) count.made_for_graph += step - 1;
    }
    return count;
}

std::uint64_t GeistEmulator::recorded_key_count() const {
    // Whether a node has a transform, and which of its components are keyed, depends on which
    // variables exist and what the node is bound to, never on values: one frame tells for all.
    TransformCache transforms;
    transforms.reset(nodes.size());
    std::uint64_t per_frame = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        auto transform = transforms.evaluate(*this, k);
        if (!transform) continue;
        per_frame += transform->position_key.has_value() + transform->scale_key.has_value() +
                     transform->rotation_key.has_value();
    }
    return per_frame * frame_count;
}

std::optional<GeistNodeTransform> GeistEmulator::node_transform(std::size_t index) const {
    TransformCache cache;
    cache.reset(nodes.size());
    return cache.evaluate(*this, index);
}

quarn::Animation GeistEmulator::run() {
    std::vector<std::string> names;
    names.reserve(nodes.size());
    for (const GeistNode& node : nodes) names.push_back(quarn::to_lower(node.name));
    std::vector<std::array<std::size_t, 3>> slots(nodes.size(), {CurveSet::NONE, CurveSet::NONE, CurveSet::NONE});
    CurveSet curves(frame_count);
    TransformCache transforms;
    // Which components a node keys depends on which variables exist, never on values (as in
    // recorded_key_count): one look before the first frame tells every curve's feeders.
    transforms.reset(nodes.size());
    for (std::size_t k = 0; k < nodes.size() && frame_count > 0; ++k) {
        auto transform = transforms.evaluate(*this, k);
        if (!transform) continue;
        if (transform->position_key) curves.expect_feeder(names[k], quarn::AnimationCurveKind::Translation);
        if (transform->scale_key) curves.expect_feeder(names[k], quarn::AnimationCurveKind::Float);
        if (transform->rotation_key) curves.expect_feeder(names[k], quarn::AnimationCurveKind::Rotation);
    }

    for (std::uint32_t f = 0; f < frame_count; ++f) {
        // The previous frame's keys again, then this frame's; from frame 0 after a restart.
        for (std::uint32_t i = f < last_frame ? 0 : last_frame; i <= f; ++i) {
            auto list = keys.find(i);
            if (list == keys.end()) continue;
            for (const GeistKey& key : list->second) apply_key(key);
        }
        last_frame = f;
        for (const auto& opcode : opcodes) opcode->execute(*this);

        transforms.reset(nodes.size());
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            auto transform = transforms.evaluate(*this, k);
            if (!transform) continue;
            if (transform->position_key) {
                curves.add(names[k], quarn::AnimationCurveKind::Translation, *transform->position_key, f, slots[k][0]);
            }
            if (transform->scale_key) {
                curves.add(names[k], quarn::AnimationCurveKind::Float, *transform->scale_key, f, slots[k][1]);
            }
            if (transform->rotation_key) {
                curves.add(names[k], quarn::AnimationCurveKind::Rotation, *transform->rotation_key, f, slots[k][2]);
            }
        }
    }

    quarn::Animation animation;
    animation.curves = std::move(curves).take();
    animation.frame_rate = static_cast<float>(frame_rate);
    animation.looping = false;
    animation.up_axis = quarn::UpAxis::Z;
    return animation;
}

}  // namespace ombrel
