// Program entry: the catalogue's shared stores behind the game's AssetManager, the program's
// description, then the shell. The program reads no command line.
#include <memory>

#include "quarn-app/app_description.hpp"
#include "quarn-app/ui/run.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/game/game_asset_manager.hpp"

namespace {

// The export run is not built yet: an export ends at once with its final report, so the shell
// never stays busy.
class ProgramAssetManager final : public ombrel::GameAssetManager {
public:
    using GameAssetManager::GameAssetManager;
    void export_rows(quarn::Settings, std::optional<quarn::MessageSender> sender, std::vector<std::uint64_t>) override {
        if (sender) sender->send(quarn::ExportProgress{100, true});
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto asset_manager = std::make_shared<ProgramAssetManager>(ombrel::Catalogue::create());
    return quarn::ui::run(quarn::ombrel_description(std::move(asset_manager)), argc, argv);
}
