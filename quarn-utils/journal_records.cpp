/*
 * Writes and reads the text of a folder's journal: a header carrying the writer's salt, then one
 * line per record, each a "pair" or "undo" body followed by its XXH3 checksum in sixteen hex
 * digits. Names are percent-escaped, so the words of a record split on single spaces. read_journal
 * accepts only a journal whose header matches the given salt. It then gathers each line whose
 * checksum holds and whose words all parse, and passes over the rest, so a line cut short is not
 * misread. identity_of gives the inode, size and modification time that records keep of each file.
 */
#include "quarn-utils/journal_records.hpp"

#include <charconv>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quarn {
namespace {

constexpr std::string_view HEADER = "ombrel-journal 1 ";
constexpr std::string_view PAIR = "pair";
constexpr std::string_view UNDO = "undo";
// Indexed by CompanionBefore cast to int, so the words must stay in the enum's order: Absent,
// Kept, Lost.
constexpr std::string_view BEFORE_WORDS[] = {"absent", "kept", "lost"};  // by CompanionBefore

// Spaces and control bytes would split or break a line, and '%' itself is escaped so that unescape
// can tell it from an escape. Example: "my file%.obj" becomes "my%20file%25.obj".
bool escaped(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%'; }

std::string escape(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        if (escaped(static_cast<unsigned char>(c))) {
            fmt::format_to(std::back_inserter(text), "%{:02X}", static_cast<unsigned char>(c));
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        unsigned value = 0;
        // Two characters must follow '%', and both must be hex; "%2" at the end, or "%zz", makes
        // the whole word no name.
        if (i + 3 > text.size() ||
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr != text.data() + i + 3)
            return std::nullopt;
        name += static_cast<char>(value);
        i += 2;
    }
    return name;
}

// A name in the folder itself: a record naming any other path is no record of ours, whatever its
// checksum says.
bool plain_name(std::string_view name) {
    // A '\0' can come only from an unescaped "%00".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The checksum covers the body alone, without its newlines.
std::string checksum(std::string_view body) { return fmt::format("{:016x}", XXH3_64bits(body.data(), body.size())); }

// The record on a line of its own, ended by its checksum.
std::string line_of(const std::string& body) { return fmt::format("\n{} {}\n", body, checksum(body)); }

void append_identity(std::string& body, const FileIdentity& identity) {
    fmt::format_to(std::back_inserter(body), " {} {} {}", identity.inode, identity.size, identity.modified_ns);
}

void append_file(std::string& body, const PairFile& file) {
    fmt::format_to(std::back_inserter(body), " {:x} {}", file.serial, escape(file.target));
    append_identity(body, file.identity);
}

// Reads the space-separated words of one record in turn.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    std::optional<std::string_view> word() {
        // at_ passes the text's size only after the last word is taken. Example: for "undo 1a",
        // the first call gives "undo" (at_ 5), the second "1a" (at_ 8, past 7), and the third
        // nothing; two spaces in a row give an empty word.
        if (at_ > text_.size()) return std::nullopt;
        const auto end = std::min(text_.find(' ', at_), text_.size());
        const auto found = text_.substr(at_, end - at_);
        at_ = end + 1;
        return found;
    }
    template <class T>
    bool number(T& value, int base = 10) {
        const auto text = word();
        // The empty check is needed, since from_chars on no characters leaves ptr at the end and
        // would pass.
        return text && !text->empty() &&
               std::from_chars(text->data(), text->data() + text->size(), value, base).ptr ==
                   text->data() + text->size();
    }
    bool identity(FileIdentity& identity) {
        return number(identity.inode) && number(identity.size) && number(identity.modified_ns);
    }
    bool file(PairFile& file) {
        if (!number(file.serial, 16)) return false;
        const auto target = word();
        auto name = target ? unescape(*target) : std::nullopt;
        if (!name || !plain_name(*name)) return false;
        file.target = std::move(*name);
        return identity(file.identity);
    }
    bool done() const { return at_ > text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<PairRecord> read_pair(Words& words) {
    PairRecord record;
    // The fields are read in the order pair_line writes them: main, companion, then the word for
    // the companion before.
    if (!words.file(record.main) || !words.file(record.companion)) return std::nullopt;
    const auto before = words.word();
    if (!before) return std::nullopt;
    if (*before == BEFORE_WORDS[0]) {
        record.before = CompanionBefore::Absent;
    } else if (*before == BEFORE_WORDS[1]) {
        record.before = CompanionBefore::Kept;
        // Only Kept carries the kept file's serial and identity.
        if (!words.number(record.kept_serial, 16) || !words.identity(record.kept)) return std::nullopt;
    } else if (*before == BEFORE_WORDS[2]) {
        record.before = CompanionBefore::Lost;
    } else {
        return std::nullopt;
    }
    return record;
}

// One line's record into `records`; a line cut short or spoilt is passed over.
void read_line(std::string_view line, JournalRecords& records) {
    // The checksum is the word after the last space; the body before it is hashed again and
    // compared.
    const auto space = line.rfind(' ');
    if (space == std::string_view::npos) return;
    const auto body = line.substr(0, space);
    if (line.substr(space + 1) != checksum(body)) return;
    Words words(body);
    const auto kind = words.word();
    if (kind == PAIR) {
        if (auto record = read_pair(words); record && words.done()) records.pairs.push_back(std::move(*record));
    } else if (kind == UNDO) {
        std::uint64_t serial = 0;
        // An undo line names a main file's serial; in a set, a repeated undo counts once.
        if (words.number(serial, 16) && words.done()) records.undone.insert(serial);
    }
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat status {};
    // lstat gives a symbolic link's own identity, not its target's.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modified_ns = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec,
    };
}

std::string journal_header(std::string_view salt) { return fmt::format("{}{}\n", HEADER, salt); }

std::string pair_line(const PairRecord& record) {
    std::string body(PAIR);
    append_file(body, record.main);
    append_file(body, record.companion);
    body += ' ';
    body += BEFORE_WORDS[static_cast<int>(record.before)];
    if (record.before == CompanionBefore::Kept) {
        fmt::format_to(std::back_inserter(body), " {:x}", record.kept_serial);
        append_identity(body, record.kept);
    }
    // line_of puts a newline before the body as well as after it, so a record appended after a
    // line left unfinished still starts a line of its own, and the fragment fails its checksum.
    return line_of(body);
}

std::string undo_line(std::uint64_t main_serial) { return line_of(fmt::format("{} {:x}", UNDO, main_serial)); }

std::optional<JournalRecords> read_journal(std::string_view text, std::string_view salt) {
    const auto header = journal_header(salt);
    // Text of another salt, or no journal at all, gives nothing rather than an empty set of
    // records.
    if (!text.starts_with(header)) return std::nullopt;
    text.remove_prefix(header.size());
    JournalRecords records;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        // Empty lines are skipped, such as the one between the header's newline and a record's
        // leading newline.
        if (end > 0) read_line(text.substr(0, end), records);
        // A last fragment without a newline is read too, and the clamp keeps the cut within the
        // text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return records;
}

}  // namespace quarn
