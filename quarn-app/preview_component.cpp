#include "quarn-app/preview_component.hpp"

#include <string_view>
#include <utility>

#include "quarn-app/asset_list_update.hpp"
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

bool is_text(const std::vector<std::uint8_t>& data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!is_valid_utf8(text)) {
        return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t byte = data[i];
        if (byte < 0x20 && !(byte >= 0x09 && byte <= 0x0D) && byte != 0x1F) {
            return false;
        }
        if (byte == 0x7F) {
            return false;
        }
        // U+0080 to U+009F are C2 80 to C2 9F; of them only U+0085 counts as text.
        if (byte == 0xC2 && i + 1 < data.size() && data[i + 1] >= 0x80 && data[i + 1] <= 0x9F && data[i + 1] != 0x85) {
            return false;
        }
    }
    return true;
}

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
