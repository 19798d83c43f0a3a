// The settings file: the input is the file, read as the shell reads it at start-up. Whatever
// record that gives must come back unchanged once written and read again; a difference aborts.
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"
#include "quarn-app/settings_file.hpp"

namespace {

constexpr std::string_view SHORT_NAME = "settings";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = ombrel::fuzz::work_folder();
    ombrel::fuzz::write_input(quarn::settings_file_path(folder, SHORT_NAME).filename(), {data, size});
    const quarn::Settings read = quarn::read_settings_file(folder, SHORT_NAME);
    if (!quarn::write_settings_file(folder, SHORT_NAME, read)) return 0;
    if (quarn::read_settings_file(folder, SHORT_NAME) != read) std::abort();
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    quarn::Settings chosen;
    chosen.output_directory = "/exports";
    chosen.custom_scale = 2.5f;
    chosen.last_files = std::vector<std::filesystem::path>{"/games/a/b.resources"};
    return {bytes(quarn::settings_text({})), bytes(quarn::settings_text(chosen))};
}
