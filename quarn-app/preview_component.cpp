#include "quarn-app/preview_component.hpp"

#include <string_view>
#include <utility>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/preview.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn {

namespace {

constexpr std::string_view NOT_TEXT = "<This asset can't be represented as text>";

void show(PreviewPane& pane, PreviewContent content) {
    pane.text.clear();
    pane.failed = false;
    pane.unsupported = false;
    pane.tab = PaneTab::Viewport;
    std::visit(Overloaded{
                   [&](const preview::None&) { pane.unsupported = true; },
                   [&](const preview::Failed&) { pane.failed = true; },
                   [&](const preview::Bytes& bytes) {
                       if (is_text(bytes.data)) {
                           pane.text.assign(bytes.data.begin(), bytes.data.end());
                           pane.tab = PaneTab::Text;
                       } else {
                           pane.text = NOT_TEXT;
                           pane.tab = PaneTab::Binary;
                       }
                   },
                   [&](const auto&) {},
               },
               content);
    pane.content = std::move(content);
}

Task preview_update(PreviewPane& pane, PreviewMessage message) {
    return std::visit(Overloaded{
                          [&](preview_message::ShowTab& tab) -> Task {
                              pane.tab = tab.tab;
                              return {};
                          },
                          [&](preview_message::Content& content) -> Task {
                              const bool raw = std::holds_alternative<preview::Bytes>(content.content);
                              show(pane, std::move(content.content));
                              if (raw) {
                                  return {action::ScrollTo{ScrollTarget::PreviewText, 0.0f, 0.0f}};
                              }
                              return {};
                          },
                          [&](preview_message::RequestPreview) -> Task { return {Message{message::PreviewSelection{}}}; },
                          [&](preview_message::SettingsChanged) -> Task { return {}; },
                      },
                      message);
}

}  // namespace


Task component_update(WindowContent& content, AppDescription& description, ComponentMessage message) {
    return std::visit(Overloaded{
                          [&](component::Preview& preview) -> Task {
                              if (!content.preview) {
                                  return {};
                              }
                              return preview_update(*content.preview, std::move(preview.message));
                          },
                          [&](component::TogglePreview) -> Task {
                              if (content.preview) {
                                  content.preview.reset();
                                  return {};
                              }
                              content.preview.emplace();
                              return {Message{message::PreviewSelection{}}};
                          },
                          [&](component::OpenPreview) -> Task {
                              if (!content.preview) {
                                  content.preview.emplace();
                              }
                              return {};
                          },
                          [&](component::PopOutPreview) -> Task {
                              content.preview.reset();
                              return {Message{message::OpenPreviewWindow{}}};
                          },
                          [&](component::AssetList& list) -> Task {
                              if (!content.asset_list) {
                                  return {};
                              }
                              return asset_list_update(*content.asset_list, description, std::move(list.message));
                          },
                      },
                      message);
}

}  // namespace quarn
