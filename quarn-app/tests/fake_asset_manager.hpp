// An AssetManager of numbered rows for the shell's tests: names "asset {n}" (or those of `names`
// for the first rows), a search that keeps the rows whose name contains the first include term,
// and a record of every call that matters.
// Each job's call runs its hook first, which may wait or throw.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarn-app/asset_manager.hpp"

namespace quarn::testing {

// Rows are numbered from 0. After a search, visible rows are positions in the match list and
// row_info maps them back to asset numbers, while loaded_count keeps the full total.
class FakeAssetManager : public AssetManager {
public:
    explicit FakeAssetManager(std::uint64_t rows = 0) : rows_(rows) {}

    bool supports_load_files() const override { return true; }
    bool supports_load_game() const override { return false; }
    std::vector<AssetRowCell> row_info(std::uint64_t row) const override {
        // With an active search a visible row indexes found_, so row 0 of a search for "asset 1"
        // names asset 1.
        const std::uint64_t asset = found_ ? (*found_)[row] : row;
        // Names from `names` cover only assets below its size; the rest get the generated name.
        return {{asset < names.size() ? names[asset] : "asset " + std::to_string(asset), std::nullopt},
                {"Model", std::nullopt},
                {"Loaded", std::nullopt},
                {"info " + std::to_string(asset), std::nullopt}};
    }
    std::uint64_t visible_count() const override { return found_ ? found_->size() : rows_; }
    std::uint64_t loaded_count() const override { return rows_; }
    bool is_empty() const override { return visible_count() == 0; }
    void search(std::optional<SearchQuery> query) override {
        searches.push_back(query);
        // Each search starts from all rows. A missing query, or one whose first name term is not
        // an include, leaves found_ empty and every row visible.
        found_.reset();
        if (!query || query->names[0].kind != NameTerm::Kind::Include) {
            return;
        }
        found_.emplace();
        for (std::uint64_t row = 0; row < rows_; ++row) {
            // Matching runs over the generated "asset {row}" text, not `names`. For "asset 1" over
            // 300 rows it keeps 1, 10 to 19 and 100 to 199, which is 111 rows.
            if (("asset " + std::to_string(row)).find(query->names[0].text) != std::string::npos) {
                found_->push_back(row);
            }
        }
    }
    std::vector<ColumnSortEntry> sort_by_columns(std::optional<std::uint64_t> clicked,
                                                 std::vector<ColumnSortEntry> columns) override {
        // Each call is logged with its arguments, and the preset sort_answer is returned whatever
        // was asked.
        sorts.emplace_back(clicked, columns);
        return sort_answer;
    }
    std::optional<ErrorReport> load_files(Settings, std::vector<std::filesystem::path> paths) override {
        // The hook runs before mutex_ is taken, so a hook that waits does not hold the lock.
        if (during_load) during_load();
        std::lock_guard lock(mutex_);
        loaded_files.push_back(paths);
        // The row count becomes rows_after_load, which is 0 unless a test sets it, while found_ is
        // left as it was.
        rows_ = rows_after_load;
        return load_error;
    }
    std::optional<ErrorReport> load_game(Settings) override {
        if (during_load) during_load();
        return load_error;
    }
    std::optional<RgbaImage> post_load_value() const override { return header; }
    void export_rows(Settings, std::optional<MessageSender> sender, std::vector<std::uint64_t> rows) override {
        if (during_export) during_export();
        exported_rows = rows;
        if (sender) {
            // Two progress reports are sent whenever a sender is given: half way, then complete
            // with the flag set.
            sender->send(ExportProgress{50, false});
            sender->send(ExportProgress{100, true});
        }
    }
    void cancel_export() override { ++cancels; }
    void reset_export_cancel() override { ++cancel_resets; }
    void preview(Settings, std::optional<MessageSender> sender, std::uint64_t row, bool raw,
                 std::uint64_t request_number, std::stop_token) override {
        if (during_preview) during_preview();
        if (sender) {
            preview::Bytes bytes{"asset " + std::to_string(row), {}};
            // One byte, 'r' or 'p', records which kind of preview was asked for, and the request
            // number is echoed back.
            bytes.data.push_back(raw ? 'r' : 'p');
            sender->send(PreviewReady{bytes, request_number});
        }
    }

    void set_rows(std::uint64_t rows) { rows_ = rows; }

    std::vector<std::string> names;
    std::vector<std::optional<SearchQuery>> searches;
    std::vector<std::pair<std::optional<std::uint64_t>, std::vector<ColumnSortEntry>>> sorts;
    std::vector<ColumnSortEntry> sort_answer;
    std::vector<std::vector<std::filesystem::path>> loaded_files;
    std::vector<std::uint64_t> exported_rows;
    std::optional<ErrorReport> load_error;
    std::optional<RgbaImage> header;
    std::uint64_t rows_after_load = 0;
    std::atomic<int> cancels = 0;
    int cancel_resets = 0;
    std::function<void()> during_load;
    std::function<void()> during_export;
    std::function<void()> during_preview;

private:
    // Taken only in load_files, around the file record and the new row count.
    std::mutex mutex_;
    std::uint64_t rows_;
    std::optional<std::vector<std::uint64_t>> found_;
};

}  // namespace quarn::testing
