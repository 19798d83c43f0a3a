/*
 * Routes a window's component messages. Preview messages go to the window's Preview when its pane
 * is open; pane messages open, close or pop out that Preview; asset-list messages go to
 * asset_list_update. Each handler returns a Task of follow-up actions or messages, empty when
 * nothing else must happen.
 */
#include "quarn-app/preview_component.hpp"

#include <utility>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/preview.hpp"
#include "quarn-utils/overloaded.hpp"

namespace quarn {

namespace {

// Applies one message to an open pane; only content delivery and a preview request produce
// follow-up work.
Task preview_update(Preview& preview, const Settings& settings, PreviewMessage message) {
    return std::visit(
        Overloaded{
            [&](preview_message::ShowTab& tab) -> Task {
                preview.show_tab(tab.tab);
                return {};
            },
            [&](preview_message::Viewport& input) -> Task {
                preview.viewport_input(input.message, settings);
                return {};
            },
            [&](preview_message::Content& content) -> Task {
                if (preview.show(std::move(content.content))) {
                    // show() returns true only for raw bytes, whose text view must start again at
                    // its top.
                    return {action::ScrollTo{ScrollTarget::PreviewText, 0.0f, 0.0f}};
                }
                return {};
            },
            [&](preview_message::RequestPreview) -> Task { return {Message{message::PreviewSelection{}}}; },
            [&](preview_message::SettingsChanged) -> Task {
                preview.settings_changed(settings);
                return {};
            },
        },
        message);
}

}  // namespace

Task component_update(WindowContent& content, AppDescription& description, ComponentMessage message) {
    return std::visit(Overloaded{
                          [&](component::Preview& preview) -> Task {
                              // A message for a closed pane is dropped, e.g. content delivered
                              // after the pane was toggled off.
                              if (!content.preview) {
                                  return {};
                              }
                              return preview_update(*content.preview, description.current_settings,
                                                    std::move(preview.message));
                          },
                          [&](component::TogglePreview) -> Task {
                              // Closing destroys the Preview together with its viewport.
                              if (content.preview) {
                                  content.preview.reset();
                                  return {};
                              }
                              // A new pane starts empty, so it asks for the current selection to
                              // be previewed.
                              content.preview.emplace(description.preview_viewports);
                              return {Message{message::PreviewSelection{}}};
                          },
                          [&](component::OpenPreview) -> Task {
                              // Unlike TogglePreview, opening an already open pane keeps its
                              // content and requests nothing.
                              if (!content.preview) {
                                  content.preview.emplace(description.preview_viewports);
                              }
                              return {};
                          },
                          [&](component::PopOutPreview) -> Task {
                              // The in-window pane is dropped before a separate preview window is
                              // requested.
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
