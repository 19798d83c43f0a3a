// ModelNames: the names of a model's bones, meshes and materials as its model files write them,
// decided once per model before any format writer runs (Model::save), so that every format of one
// export names things alike and weights follow their bones in every reader.
//
// A name is the model's own through readable_name (export_names.hpp): no white space at either
// end, no control character, valid UTF-8. A name left empty, or none at all, becomes
// "quarn_bone_", "QuarnMesh" or "material_" and its index. Then each list is made unique with
// unique_names; only materials that are equal in every written part share one name, as readers
// that bind materials by name find the same material under it. A name that was already readable
// and unique is kept exactly.
//
// Each format still applies its own character rule afterwards, which can turn two names into one
// ("a b" and "a_b" both become "a_b" in OBJ); the writers make the result unique again with
// mapped_names or claim_lists, where a name the rule left as it was keeps it, so a bone named
// "a_b" is "a_b" in every format and an animation that binds bones by name finds it. Kelp files
// keep the model's names: kelp refers to bones and materials by node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-utils/seeded_hash.hpp"

namespace quarn {

struct ModelNames {
    std::vector<std::string> bones;      // by bone index
    std::vector<std::string> meshes;     // by mesh index
    std::vector<std::string> materials;  // by material index
    // By material index, the first material equal to it (its own index when none comes before):
    // such materials may share a name.
    std::vector<std::size_t> first_equal_material;
};

// The names of the model's bones, meshes and materials as described above.
ModelNames model_names(const Model& model);

// Hands out the names of one file so that no two things in it share one. A name is given as
// asked when it is free; otherwise "_1", "_2", ... is appended, the first that no one holds and no
// one has planned to ask for. A thing may hold several forms of its name (a Maya material holds
// "skin", "skinSG", "skinMI", ...): all of them must be free.
class NameTable {
public:
    static constexpr std::string_view ONE_FORM[] = {""};

    // Announces a name that will be claimed later: no suffixed name will take it.
    void plan(std::string_view name, std::span<const std::string_view> forms = ONE_FORM);

    // The name itself or the first free suffixed one; the table then holds it in every form.
    std::string claim(std::string_view name, std::span<const std::string_view> forms = ONE_FORM);

private:
    bool free(std::string_view name, std::span<const std::string_view> forms, bool unplanned) const;

    HashSet<std::string> planned_;
    HashSet<std::string> held_;
    HashMap<std::string, std::uint64_t> last_suffix_;  // many equal names: one step each
};

// One list of names to claim in a NameTable (claim_lists): each entry the name a rule made of a
// thing's name, and whether the rule left that name as it was. Each thing holds its name in every
// one of `forms`; an entry i whose `same_as[i]` is an earlier index takes that entry's result.
struct NameList {
    std::vector<std::string> names;
    std::vector<bool> unchanged;  // by entry
    std::span<const std::string_view> forms = NameTable::ONE_FORM;
    std::span<const std::size_t> same_as = {};

    void add(std::string name, bool left_as_it_was) {
        names.push_back(std::move(name));
        unchanged.push_back(left_as_it_was);
    }
};

// Each name through a format's character rule.
template <class Rule>
NameList ruled_names(std::span<const std::string> names, Rule&& rule) {
    NameList list;
    list.names.reserve(names.size());
    for (const auto& name : names) {
        std::string ruled = rule(std::string_view(name));
        const bool unchanged = ruled == name;
        list.add(std::move(ruled), unchanged);
    }
    return list;
}

// Plans every name of the lists in `table`, then claims them: first the names their rule left
// unchanged, then the changed ones, each time list after list in list order. So a name that
// already fits keeps it whichever thing comes first, and only a changed name takes a suffix for
// meeting it ("a b" and "a_b" in a format that writes both as "a_b"). Each list's names become
// the names claimed.
void claim_lists(NameTable& table, std::span<NameList> lists);

// The list's names made unique in a table of their own, as claim_lists claims them: a name that
// is unchanged and unique already never changes.
std::vector<std::string> unique_names(NameList list);

// Each name through a format's character rule, then unique again as unique_names does.
template <class Rule>
std::vector<std::string> mapped_names(std::span<const std::string> names, Rule&& rule,
                                      std::span<const std::size_t> same_as = {}) {
    NameList list = ruled_names(names, rule);
    list.same_as = same_as;
    return unique_names(std::move(list));
}

// The name of the material a mesh without one is written with, in the formats that give it one.
inline constexpr std::string_view DEFAULT_MATERIAL_NAME = "default_material";

// The material names through `rule` (equal materials sharing), followed by the default
// material's name as one entry more, all unique: a real material keeps its name and the default
// one yields.
template <class Rule>
std::vector<std::string> material_names_with_default(const ModelNames& names, Rule&& rule) {
    NameList list = ruled_names(names.materials, rule);
    list.add(std::string(DEFAULT_MATERIAL_NAME), false);
    list.same_as = names.first_equal_material;
    return unique_names(std::move(list));
}

}  // namespace quarn
