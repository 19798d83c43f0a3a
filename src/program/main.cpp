// Program entry: the catalogue's shared stores behind the game's AssetManager, the program's
// description, then the shell. The program reads no command line.
#include <memory>

#include "quarn-app/app_description.hpp"
#include "quarn-app/ui/run.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/program/game_asset_manager.hpp"

int main(int argc, char** argv) {
    auto asset_manager = std::make_shared<ombrel::GameAssetManager>(ombrel::Catalogue::create());
    return quarn::ui::run(quarn::ombrel_description(std::move(asset_manager)), argc, argv);
}
