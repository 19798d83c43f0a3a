#include "quarn-utils/output_file.hpp"

#include <atomic>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/journal_records.hpp"
#include "quarn-utils/pair_steps.hpp"
#include "quarn-utils/partial_files.hpp"

namespace quarn {
namespace {

constexpr std::uint64_t NO_FAULT = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> fault_after_bytes{NO_FAULT};

int seek_to(std::FILE* file, std::uint64_t position) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(position), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(position), SEEK_SET);
#endif
}

std::int64_t tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

// Names the file the user asked for, not the temporary one.
IoError create_error(int error_number, const std::filesystem::path& target) {
    return IoError::from_errno(error_number, fmt::format("cannot create {}", target.string()));
}

}  // namespace

IoResult<OutputFile> OutputFile::create(std::filesystem::path target) {
    auto hold = FolderHold::take(target.parent_path());
    if (!hold) return std::unexpected(create_error(hold.error().value(), target));
    const std::uint64_t serial = next_serial();
    std::filesystem::path temporary = hold->hidden_file(target.filename().string(), serial, HiddenKind::Partial);
    // "x": never open a file that is already there, ours or anyone's.
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wbx");
    if (file == nullptr) return std::unexpected(create_error(errno == 0 ? EIO : errno, target));
    std::setvbuf(file, nullptr, _IONBF, 0);  // our own buffer is the only one
    return OutputFile(file, std::move(*hold), serial, std::move(temporary), std::move(target));
}

OutputFile::OutputFile(std::FILE* file, FolderHold hold, std::uint64_t serial, std::filesystem::path temporary,
                       std::filesystem::path target)
    : file_(file),
      hold_(std::move(hold)),
      serial_(serial),
      temporary_(std::move(temporary)),
      target_(std::move(target)) {
    buffer_.reserve(BUFFER_SIZE * 2);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      hold_(std::move(other.hold_)),
      serial_(other.serial_),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)),
      bytes_written_(other.bytes_written_) {
    other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::exchange(other.file_, nullptr);
        hold_ = std::move(other.hold_);
        serial_ = other.serial_;
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        target_ = std::move(other.target_);
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
        bytes_written_ = other.bytes_written_;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    if (!temporary_.empty()) (void)remove_file(std::exchange(temporary_, {}));
    hold_ = {};
}

IoResult<void> OutputFile::fail(IoError error) {
    if (!error_) error_ = std::move(error);
    return std::unexpected(*error_);
}

IoResult<void> OutputFile::fail_os(int error_number) {
    // Names the file the user asked for, not the temporary one.
    return fail(IoError::from_errno(error_number, fmt::format("cannot write {}", target_.string())));
}

IoResult<void> OutputFile::write_through(std::string_view bytes) {
    if (bytes.empty()) return {};
    const std::uint64_t limit = fault_after_bytes.load(std::memory_order_relaxed);
    std::size_t allowed = bytes.size();
    if (limit != NO_FAULT)
        allowed = bytes_written_ >= limit ? 0 : std::min<std::uint64_t>(allowed, limit - bytes_written_);
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, allowed, file_);
    bytes_written_ += written;
    if (written < allowed) return fail_os(errno == 0 ? EIO : errno);
    if (allowed < bytes.size()) return fail_os(EIO);
    return {};
}

IoResult<void> OutputFile::write(std::string_view text) {
    if (error_) return std::unexpected(*error_);
    if (buffer_.size() + text.size() <= BUFFER_SIZE) {
        buffer_.append(text);
        return buffer_.size() == BUFFER_SIZE ? flush() : IoResult<void>{};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (text.size() >= BUFFER_SIZE) return write_through(text);
    buffer_.append(text);
    return {};
}

IoResult<void> OutputFile::write(std::span<const std::uint8_t> bytes) {
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IoResult<void> OutputFile::flush() {
    if (error_) return std::unexpected(*error_);
    auto written = write_through(buffer_);
    buffer_.clear();
    return written;
}

IoResult<std::uint64_t> OutputFile::position() {
    if (error_) return std::unexpected(*error_);
    const std::int64_t at = tell(file_);
    if (at < 0) return std::unexpected(fail_os(errno).error());
    return static_cast<std::uint64_t>(at) + buffer_.size();
}

IoResult<void> OutputFile::seek(std::uint64_t position) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(IoError::invalid_seek());
    if (seek_to(file_, position) != 0) return fail_os(errno);
    return {};
}

IoResult<void> OutputFile::close() {
    if (file_ == nullptr) return fail_os(EBADF);
    auto flushed = flush();
    const int closed = std::fclose(std::exchange(file_, nullptr));
    if (!flushed) {
        discard();
        return flushed;
    }
    if (closed != 0) {
        auto failed = fail_os(errno == 0 ? EIO : errno);
        discard();
        return failed;
    }
    return {};
}

IoResult<void> OutputFile::move_into_place() {
    if (const auto error = rename_file(temporary_, target_)) {
        auto failed = fail_os(error.value());
        discard();
        return failed;
    }
    temporary_.clear();
    hold_ = {};
    return {};
}

IoResult<void> OutputFile::commit() {
    if (auto closed = close(); !closed) return closed;
    return move_into_place();
}

IoResult<void> commit_together(OutputFile& main, OutputFile& companion) {
    auto give_up = [&](IoResult<void> failure) {
        main.discard();
        companion.discard();
        return failure;
    };
    if (auto closed = main.close(); !closed) return give_up(closed);
    if (auto closed = companion.close(); !closed) return give_up(closed);
    if (!main.hold_.same_journal(companion.hold_)) return give_up(main.fail_os(EXDEV));
    // A folder in the way would stop the pair half-way, after its commit point: refuse it before.
    for (const OutputFile* file : {&main, &companion}) {
        if (holds_folder(file->target())) return give_up(std::unexpected(create_error(EISDIR, file->target())));
    }

    const FolderHold& journal = main.hold_;
    const FolderLock turn(journal.folder());
    const auto main_identity = identity_of(main.temporary_);
    const auto companion_identity = identity_of(companion.temporary_);
    if (!main_identity || !companion_identity) return give_up(main.fail_os(ENOENT));
    PairRecord record;
    record.main = {main.target_.filename().string(), main.serial_, *main_identity};
    record.companion = {companion.target_.filename().string(), companion.serial_, *companion_identity};
    keep_companion(journal.folder(), journal.salt(), record);
    const PairPaths paths(journal.folder(), journal.salt(), record);
    if (const auto error = journal.record(pair_line(record))) {
        // Undecided: a clean-up that finds the record cut short removes the pair's files.
        if (record.before == CompanionBefore::Kept) (void)remove_file(paths.kept);
        return give_up(main.fail_os(error.value()));
    }
    // The pair steps own the hidden files from here on.
    main.temporary_.clear();
    companion.temporary_.clear();
    auto finished = finish_pair(paths, record);
    IoResult<void> result;
    if (!finished) {
        (void)journal.record(undo_line(record.main.serial));
        if (!undo_pair(paths, record)) journal.keep_journal();
        OutputFile& failed = finished.error().target == main.target_ ? main : companion;
        result = failed.fail_os(finished.error().error.value());
    }
    main.discard();
    companion.discard();
    return result;
}

ScopedWriteFault::ScopedWriteFault(std::uint64_t bytes) { fault_after_bytes.store(bytes); }

ScopedWriteFault::~ScopedWriteFault() { fault_after_bytes.store(NO_FAULT); }

}  // namespace quarn
