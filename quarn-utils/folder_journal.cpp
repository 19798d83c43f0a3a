#include "quarn-utils/folder_journal.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/journal_records.hpp"
#include "quarn-utils/partial_files.hpp"
#include "quarn-utils/seeded_hash.hpp"

namespace quarn {

namespace fs = std::filesystem;

struct FolderJournal {
    fs::path folder;
    std::string salt;
    fs::path path;
    int descriptor = -1;
    std::atomic<bool> keep{false};

    ~FolderJournal() {
        if (descriptor < 0) return;  // never made: the name may be another's
        if (!keep.load()) (void)remove_file(path);
        ::close(descriptor);
    }
};

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

void lock(int descriptor) {
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {}
}

bool written_whole(int descriptor, std::string_view bytes) {
    return ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The journal `journal` describes, made as a file without a name, locked and begun, then linked
// under its name: no clean-up ever sees it unlocked or empty. Nothing when the system cannot make
// such files here.
std::optional<std::error_code> make_whole(FolderJournal& journal) {
    const int descriptor = ::open(journal.folder.c_str(), O_TMPFILE | O_WRONLY | O_APPEND | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
        return last_error();
    }
    lock(descriptor);
    std::error_code error;
    if (!written_whole(descriptor, journal_header(journal.salt))) error = last_error();
    if (!error) error = publish_file(descriptor, journal.path);
    if (error) {
        ::close(descriptor);
        // No /proc to link through: made by name instead.
        if (error == std::errc::no_such_file_or_directory && fs::is_directory(journal.folder)) return std::nullopt;
        return error;
    }
    journal.descriptor = descriptor;
    return std::error_code();
}

// The same by name, where files without a name cannot be made: locked before its header is
// written. A clean-up that locks it first finds no header and leaves it alone; one killed before
// the header leaves an empty journal that no clean-up can tell from another's file.
std::error_code make_by_name(FolderJournal& journal) {
    const int descriptor =
        ::open(journal.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) return last_error();
    journal.descriptor = descriptor;
    lock(descriptor);
    if (!written_whole(descriptor, journal_header(journal.salt))) return last_error();  // removed as it goes
    return {};
}

// A new journal in `folder`, with a salt no other journal there has.
std::expected<std::unique_ptr<FolderJournal>, std::error_code> make_journal(const fs::path& folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto journal = std::make_unique<FolderJournal>();
        journal->folder = folder;
        journal->salt = new_salt();
        journal->path = folder / journal_name(journal->salt);
        auto error = make_whole(*journal);
        if (!error) error = make_by_name(*journal);
        if (!*error) return journal;
        if (*error != std::errc::file_exists) return std::unexpected(*error);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Journals kept for the next hold while a JournalRetention lives, at most this many, each with its
// descriptor open.
constexpr std::size_t IDLE_JOURNALS = 32;

// Moves an idle journal, which records nothing open, to serve `folder`: cut back to its header,
// then renamed there. Killed between, it is a dead journal with only its header, which a clean-up
// removes. Moving beats removing one journal and making another: on some file systems (ext4) every
// file removed slows the making of the next ones for a while.
bool move_journal(FolderJournal& journal, const fs::path& folder) {
    const fs::path path = folder / journal_name(journal.salt);
    if (::ftruncate(journal.descriptor, static_cast<off_t>(journal_header(journal.salt).size())) != 0) return false;
    if (move_file(journal.path, path)) return false;
    journal.folder = folder;
    journal.path = path;
    return true;
}

struct Registry {
    std::mutex mutex;
    HashMap<std::string, std::weak_ptr<FolderJournal>> journals;  // held, by folder
    std::size_t prune_at = 64;
    HashSet<std::string> cleaned;  // this round
    int retentions = 0;
    std::list<std::unique_ptr<FolderJournal>> idle;  // the longest idle first
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// The journal's last hold let go: kept idle while a retention lives, else removed. Never runs
// with the registry locked: no hold ends there.
void release(FolderJournal* released) {
    std::unique_ptr<FolderJournal> journal(released);
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (shared.retentions == 0 || journal->keep.load()) return;
    shared.idle.push_back(std::move(journal));
    if (shared.idle.size() > IDLE_JOURNALS) shared.idle.pop_front();
}

// The journal shared by the holds on its folder from now on.
std::shared_ptr<FolderJournal> held(Registry& shared, std::unique_ptr<FolderJournal> journal) {
    std::shared_ptr<FolderJournal> hold(journal.release(), release);
    shared.journals[hold->folder.native()] = hold;
    if (shared.journals.size() >= shared.prune_at) {
        std::erase_if(shared.journals, [](const auto& entry) { return entry.second.expired(); });
        shared.prune_at = 2 * shared.journals.size() + 64;
    }
    return hold;
}

}  // namespace

std::expected<FolderHold, std::error_code> FolderHold::take(const fs::path& folder) {
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (!shared.cleaned.contains(listed.native()) && clean_up_folder(listed)) shared.cleaned.insert(listed.native());
    if (const auto live = shared.journals.find(listed.native()); live != shared.journals.end()) {
        if (auto journal = live->second.lock()) return FolderHold(std::move(journal));
    }
    auto idle = std::find_if(shared.idle.begin(), shared.idle.end(),
                             [&](const auto& journal) { return journal->folder == listed; });
    if (idle == shared.idle.end() && !shared.idle.empty() && move_journal(*shared.idle.front(), listed)) {
        idle = shared.idle.begin();
    }
    if (idle != shared.idle.end()) {
        auto journal = std::move(*idle);
        shared.idle.erase(idle);
        return FolderHold(held(shared, std::move(journal)));
    }
    auto made = make_journal(listed);
    if (!made) return std::unexpected(made.error());
    return FolderHold(held(shared, std::move(*made)));
}

const fs::path& FolderHold::folder() const { return journal_->folder; }

std::string_view FolderHold::salt() const { return journal_->salt; }

fs::path FolderHold::hidden_file(std::string_view target_name, std::uint64_t serial, HiddenKind kind) const {
    return journal_->folder / hidden_name(target_name, journal_->salt, serial, kind);
}

std::error_code FolderHold::record(std::string_view line) const {
    return append_record(journal_->descriptor, line, journal_->path);
}

void FolderHold::keep_journal() const { journal_->keep.store(true); }

JournalRetention::JournalRetention() {
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    ++shared.retentions;
}

JournalRetention::~JournalRetention() {
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (--shared.retentions == 0) shared.idle.clear();
}

void clean_up_folders_again() {
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    shared.cleaned.clear();
}

}  // namespace quarn
