#include "quarn-utils/folder_journal.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quarn-utils/file_lock.hpp"
#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A record is a line of a few hundred bytes: a longer text holds none.
constexpr std::size_t MOST_READ = 64 * 1024;

// Times the journal may be removed under a waiting writer before it gives up.
constexpr int ATTEMPTS = 100;

std::string read_all(int descriptor) {
    std::string text(MOST_READ, '\0');
    std::size_t read = 0;
    while (read < text.size()) {
        const auto got = ::pread(descriptor, text.data() + read, text.size() - read, static_cast<off_t>(read));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        read += static_cast<std::size_t>(got);
    }
    text.resize(read);
    return text;
}

bool empty(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && status.st_size == 0;
}

// Once for each folder in the process.
void say_no_locks(const fs::path& folder, const std::error_code& error) {
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        const std::lock_guard lock(mutex);
        if (!said.insert(folder.native()).second) return;
    }
    fmt::print(stderr,
               "ombrel: {} gives no file locks ({}): what a killed export left there stays, and another program "
               "exporting into it at the same time may mix a pair of files\n",
               folder.string(), error.message());
}

}  // namespace

FolderJournal::FolderJournal(const fs::path& folder)
    : folder_(folder.empty() ? fs::path(".") : folder), path_(folder_ / JOURNAL_NAME) {
    for (int attempt = 0; attempt < ATTEMPTS && !locked(); ++attempt) {
        const int descriptor = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0) return;
        const auto lock = lock_file(descriptor, LockKind::Exclusive, true);
        if (lock.state == LockResult::Failed) {
            say_no_locks(folder_, lock.error);
            // No lock here means no pair is ever recorded: an empty journal is only in the way.
            if (empty(descriptor)) (void)remove_file(path_);
            ::close(descriptor);
            return;
        }
        if (lock.held() && names_file(path_, descriptor)) {
            descriptor_ = descriptor;
        } else {
            ::close(descriptor);  // removed by its last holder: the next writer makes it anew
        }
    }
    if (!locked()) return;
    const std::string text = read_all(descriptor_);
    if (const auto record = read_pair_record(text)) {
        pair_recorded_ = true;
        if (auto settled = settle(*record); !settled && pair_recorded_) unsettled_ = settled.error();
    } else if (!text.empty()) {
        // A record cut short: its pair was never decided, and a new record must start the text.
        if (const auto error = write_record(descriptor_, {}, path_)) unsettled_ = PairStepFailure{error, path_};
    }
}

FolderJournal::~FolderJournal() {
    if (!locked()) return;
    // Removed while still locked: a writer waiting for it finds it gone, and makes a new one.
    if (!pair_recorded_) (void)remove_file(path_);
    ::close(descriptor_);
}

std::error_code FolderJournal::begin(const PairRecord& record) {
    if (!locked()) return {};
    if (const auto error = write_record(descriptor_, pair_line(record), path_)) {
        // A record cut short is never read, but the next one must start the text: cleared here,
        // or else by the next holder.
        pair_recorded_ = static_cast<bool>(write_record(descriptor_, {}, path_));
        return error;
    }
    pair_recorded_ = true;
    return {};
}

std::expected<void, PairStepFailure> FolderJournal::settle(const PairRecord& record) {
    const PairPaths paths(folder_, record);
    std::optional<PairStepFailure> failure;
    if (!record.back) {
        auto placed = put_in_place(paths, record);
        if (placed) {
            clear(paths);
            return {};
        }
        failure = placed.error();
        // Once the turn is recorded, a kill while taking the pair back cannot have it put in
        // place half-way; without the record it stays for a later export to settle.
        if (locked() && write_record(descriptor_, back_line(), path_)) return std::unexpected(*failure);
    }
    if (auto taken = take_back(paths, record); !taken) return std::unexpected(failure.value_or(taken.error()));
    clear(paths);
    if (failure) return std::unexpected(*failure);
    return {};
}

void FolderJournal::clear(const PairPaths& paths) {
    if (locked() && write_record(descriptor_, {}, path_)) return;  // settled again by the next holder
    pair_recorded_ = false;
    remove_leftovers(paths);
}

}  // namespace quarn
