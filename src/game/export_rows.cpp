#include "src/game/export_rows.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "quarn-app/export/export_run.hpp"
#include "quarn-utils/folder_clean_up.hpp"
#include "quarn-utils/utf8.hpp"
#include "src/game/error_text.hpp"

namespace ombrel {

namespace {

// One line on standard error, with the game's text escaped so that no name can drive the terminal.
void print_not_exported(std::string_view entry_name, std::string_view cause) {
    fmt::print(stderr, "{} was not exported: {}\n", quarn::escape_controls(entry_name), quarn::escape_controls(cause));
}

// The run's export of one id (see the header).
quarn::ExportOne export_one(std::shared_ptr<const ExportContext> context, AssetExport export_asset) {
    return [context = std::move(context), export_asset = std::move(export_asset)](
               std::uint64_t id, const std::function<void()>& started) {
        const auto table = context->catalogue.asset_table->read();
        const auto found = table->find(id);
        if (found == table->end()) return;
        const Asset& asset = found->second;
        const auto status = asset.status();
        if (status == AssetStatus::Placeholder || status == AssetStatus::NotSupported) return;

        asset.set_status(AssetStatus::Exporting);
        bool exported = false;
        std::string cause;
        try {
            started();
            const auto result = export_asset(asset, *table, *context);
            exported = result.has_value();
            if (!exported) cause = error_text(result.error());
        } catch (const std::exception& error) {
            // A writer that throws fails its own asset; the run goes on.
            cause = error.what();
        } catch (...) {
            cause = "an unknown exception";
        }
        // The list shows only "Error"; the cause goes to standard error for a report.
        if (!exported) print_not_exported(asset.location().name, cause);
        asset.set_status(exported ? AssetStatus::Exported : AssetStatus::Error);
    };
}

}  // namespace

std::vector<std::uint64_t> row_asset_ids(const Catalogue& catalogue, const std::vector<std::uint64_t>& rows) {
    const auto search_result = catalogue.search_result->read();
    const auto visible_list = catalogue.visible_list->read();
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    for (const auto row : rows) {
        if (const auto id = row_asset_id(*search_result, *visible_list, row)) ids.push_back(*id);
    }
    return ids;
}

void export_rows(const Catalogue& catalogue, quarn::Settings settings, quarn::ExportProgressReport progress,
                 const std::vector<std::uint64_t>& rows, ExportRowsOptions options) {
    // What a program killed since the last run left in a folder is handled by this run.
    quarn::clean_up_folders_again();
    auto queue = std::make_shared<ExportQueue>();
    auto run_context = make_export_context(catalogue, std::move(settings), queue);
    // A model stays "Exported" when a texture fails; its cause still reaches standard error.
    run_context.note_part_failure = [](std::string_view entry_name, const ExportError& error) {
        print_not_exported(entry_name, error_text(error));
    };
    auto context = std::make_shared<const ExportContext>(std::move(run_context));
    auto write = options.export_asset ? std::move(options.export_asset) : AssetExport(export_asset);
    quarn::run_export({
        row_asset_ids(catalogue, rows),
        export_one(std::move(context), std::move(write)),
        std::move(queue),
        catalogue.cancel.get(),
        std::move(progress),
        options.limit.value_or(quarn::export_permit_limit(std::thread::hardware_concurrency())),
        options.arena,
    });
}

}  // namespace ombrel
