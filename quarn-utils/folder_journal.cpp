#include "quarn-utils/folder_journal.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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

// Times the journal may be removed under a waiting writer, each time by a writer whose pair went
// through meanwhile, before the folder is taken to be one where a journal never stays put.
constexpr int ATTEMPTS = 10'000;

// The whole text of the journal open as `descriptor`, or the system's error.
std::expected<std::string, std::error_code> read_all(int descriptor) {
    std::string text(MOST_READ, '\0');
    std::size_t read = 0;
    while (read < text.size()) {
        const auto got = ::pread(descriptor, text.data() + read, text.size() - read, static_cast<off_t>(read));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
        if (got == 0) break;
        read += static_cast<std::size_t>(got);
    }
    text.resize(read);
    return text;
}

// Whether the file open as `descriptor` is a regular file, or the system's error.
std::expected<bool, std::error_code> regular(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return S_ISREG(status.st_mode);
}

// What stands at the journal's name when opening it fails with `error` because no file stands
// there: its folder is then written without a journal. Nothing for any other failure, which lets
// no pair commit.
std::optional<std::string_view> something_else(const std::error_code& error) {
    if (error == std::errc::too_many_symbolic_link_levels) return "a symbolic link";
    if (error == std::errc::is_a_directory) return "a folder";
    if (error == std::errc::no_such_device_or_address) return "a socket";
    return std::nullopt;
}

// The text of the journal at `path`, read without taking it; empty when no file stands there.
std::expected<std::string, std::error_code> read_unlocked(const fs::path& path) {
    const auto descriptor = open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (!descriptor) {
        if (descriptor.error() == std::errc::no_such_file_or_directory || something_else(descriptor.error()))
            return std::string();
        return std::unexpected(descriptor.error());
    }
    const auto file = regular(*descriptor);
    std::expected<std::string, std::error_code> text;
    if (!file) {
        text = std::unexpected(file.error());
    } else if (*file) {
        text = read_all(*descriptor);
    }
    ::close(*descriptor);
    return text;
}

// Once for each folder in the process.
void say_once(const fs::path& folder, const std::string& said) {
    static std::mutex mutex;
    static std::set<std::string> folders;
    {
        const std::lock_guard lock(mutex);
        if (!folders.insert(folder.native()).second) return;
    }
    fmt::print(stderr, "ombrel: {}\n", said);
}

constexpr std::string_view WHAT_FOLLOWS =
    "what a killed export left there stays, and another program exporting into it at the same time may mix a "
    "pair of files";

std::string no_locks_said(const fs::path& folder, const std::error_code& error) {
    return fmt::format("{} gives no file locks ({}): {}", folder.string(), error.message(), WHAT_FOLLOWS);
}

std::string not_a_journal_said(const fs::path& journal, std::string_view what) {
    return fmt::format("{} is no journal of ombrel's ({}), so its folder is written without one: {}", journal.string(),
                       what, WHAT_FOLLOWS);
}

// Why no pair may be committed: the journal cannot be opened, read or locked.
JournalRefusal cannot(std::string_view what, const fs::path& journal, const std::error_code& error) {
    return JournalRefusal{error, fmt::format("cannot {} the journal {}", what, journal.string())};
}

}  // namespace

FolderJournal::FolderJournal(const fs::path& folder, std::error_code no_locks)
    : folder_(folder.empty() ? fs::path(".") : folder), path_(folder_ / JOURNAL_NAME) {
    // Any other failure of the caller's lock leaves the journal's own to tell.
    if (no_locks && gives_no_locks(no_locks)) {
        go_without_lock(no_locks, no_locks_said(folder_, no_locks));
        return;
    }
    for (int attempt = 0; !locked(); ++attempt) {
        if (attempt == ATTEMPTS) {
            refusal_ = JournalRefusal{
                std::make_error_code(std::errc::device_or_resource_busy),
                fmt::format("{} was removed {} times while this export waited for it", path_.string(), ATTEMPTS)};
            return;
        }
        // Never through a symbolic link, nor into anything but a file.
        const auto opened = open_file(path_, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (!opened) {
            if (const auto what = something_else(opened.error())) {
                go_without_lock(opened.error(), not_a_journal_said(path_, *what));
            } else {
                refusal_ = cannot("open", path_, opened.error());
            }
            return;
        }
        const int descriptor = *opened;
        const auto file = regular(descriptor);
        if (!file || !*file) {
            ::close(descriptor);
            if (!file) {
                refusal_ = cannot("read", path_, file.error());
            } else {
                go_without_lock(std::make_error_code(std::errc::file_exists),
                                not_a_journal_said(path_, "not a regular file"));
            }
            return;
        }
        const auto lock = lock_file(descriptor, LockKind::Exclusive, true);
        if (lock.state == LockResult::Failed) {
            ::close(descriptor);
            if (gives_no_locks(lock.error)) {
                go_without_lock(lock.error, no_locks_said(folder_, lock.error));
            } else {
                refusal_ = cannot("lock", path_, lock.error);
            }
            return;
        }
        if (lock.held() && names_file(path_, descriptor)) {
            descriptor_ = descriptor;
        } else {
            ::close(descriptor);  // removed by its last holder: the next writer makes it anew
        }
    }
    const auto read = read_all(descriptor_);
    if (!read) {
        // Let go of as it is: it may hold a record.
        ::close(std::exchange(descriptor_, -1));
        refusal_ = cannot("read", path_, read.error());
        return;
    }
    const std::string& text = *read;
    if (!journal_text(text)) {
        // Someone else's file: let go of it as it is.
        ::close(std::exchange(descriptor_, -1));
        go_without_lock(std::make_error_code(std::errc::file_exists),
                        not_a_journal_said(path_, "a file of other text"));
        return;
    }
    if (const auto record = read_pair_record(text)) {
        pair_recorded_ = true;
        if (auto settled = settle(*record, PairTaker::Successor); !settled && pair_recorded_) {
            refusal_ = JournalRefusal{settled.error().error,
                                      fmt::format("the pair of an export that was killed cannot be finished at {}",
                                                  settled.error().target.string())};
        }
    } else if (!text.empty()) {
        // A record cut short: its pair was never decided, and a new record must start the text.
        if (const auto error = write_record(descriptor_, {}, path_)) {
            refusal_ = JournalRefusal{error, fmt::format("the journal {} cannot be cleared", path_.string())};
        }
    }
}

FolderJournal::~FolderJournal() {
    if (!locked()) return;
    // Removed while still locked: a writer waiting for it finds it gone, and makes a new one.
    if (!pair_recorded_) (void)remove_file(path_);
    ::close(descriptor_);
}

void FolderJournal::go_without_lock(const std::error_code& why, const std::string& said) {
    say_once(folder_, said);
    // Only a holder may settle a recorded pair, and no pair may go over it before.
    const auto text = read_unlocked(path_);
    if (!text) {
        refusal_ = cannot("read", path_, text.error());
    } else if (read_pair_record(*text)) {
        refusal_ = JournalRefusal{why, fmt::format("the pair of another export, recorded in {}, must first be "
                                                   "finished by a program that can lock it",
                                                   path_.string())};
    }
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

std::expected<void, PairStepFailure> FolderJournal::settle(const PairRecord& record, PairTaker taker) {
    const PairPaths paths(folder_, record);
    std::optional<PairStepFailure> failure;
    if (!record.back) {
        auto placed = put_in_place(paths, record, taker);
        if (placed) {
            if (const auto error = clear(paths)) return std::unexpected(PairStepFailure{error, path_});
            return {};
        }
        failure = placed.error();
        // Once the turn is recorded, a kill while taking the pair back cannot have it put in
        // place half-way; without the record it stays for a later export to settle.
        if (locked() && write_record(descriptor_, back_line(), path_)) return std::unexpected(*failure);
    }
    if (auto taken = take_back(paths, record, taker); !taken) return std::unexpected(failure.value_or(taken.error()));
    if (const auto error = clear(paths)) return std::unexpected(failure.value_or(PairStepFailure{error, path_}));
    if (failure) return std::unexpected(*failure);
    return {};
}

std::error_code FolderJournal::clear(const PairPaths& paths) {
    // Not cleared: settled again by the next holder, and no new record begun meanwhile.
    if (locked()) {
        if (auto error = write_record(descriptor_, {}, path_)) return error;
    }
    pair_recorded_ = false;
    remove_leftovers(paths);
    return {};
}

}  // namespace quarn
