#include "quarn-utils/unicode_case.hpp"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace quarn {
namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Root-locale mapping, so the results do not depend on the machine's locale. ICU's case map
// functions take the map as const and may be called from many threads at once.
const UCaseMap* root_case_map() {
    static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* opened = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(U_SUCCESS(status) ? opened : nullptr,
                                                                    &ucasemap_close);
    }();
    return map.get();
}

// The mapped text, or nothing when ICU cannot map it (the caller then keeps the text).
bool map_case(CaseMapping mapping, std::string_view text, std::string& out) {
    const UCaseMap* map = root_case_map();
    if (map == nullptr || text.size() > INT32_MAX / 3) return false;
    // Case mapping grows a text by at most a factor of three (one character to three).
    out.resize(text.size() * 3);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = mapping(map, out.data(), int32_t(out.size()), text.data(), int32_t(text.size()), &status);
    if (U_FAILURE(status) || length < 0 || std::size_t(length) > out.size()) return false;
    out.resize(std::size_t(length));
    return true;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string to_lower(std::string_view text) {
    std::string lower;
    if (!is_ascii(text) && map_case(ucasemap_utf8ToLower, text, lower)) return lower;
    lower.assign(text);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
}

std::string capitalize_first(std::string_view text) {
    if (text.empty()) return {};
    int32_t end = 0;
    UChar32 first = 0;
    U8_NEXT(text.data(), end, int32_t(std::min<std::size_t>(text.size(), 4)), first);
    std::string upper;
    if (first < 0x80) {
        upper.assign(text);
        if (first >= 0) upper[0] = ascii_upper(upper[0]);
        return upper;
    }
    if (!map_case(ucasemap_utf8ToUpper, text.substr(0, std::size_t(end)), upper)) return std::string(text);
    upper.append(text.substr(std::size_t(end)));
    return upper;
}

}  // namespace quarn
