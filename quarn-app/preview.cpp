/*
 * Holds a preview pane's state and installs content into it. show() resets the raw-data fields,
 * then either keeps raw bytes for the Text or Binary tab or hands the content to the viewport,
 * which it creates lazily through the injected factory. The failed and unsupported flags follow
 * the viewport's result, and failure_cause_ is only filled when creating the viewport fails. Input
 * and settings changes reach the viewport only once it exists.
 */
#include "quarn-app/preview.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <type_traits>

#include "quarn-utils/utf8.hpp"

namespace quarn {

float effective_far_clip(std::uint32_t far_clip) {
    // The clamp stays in uint32 before the float conversion: 500 gives 10000 and 2000000 gives
    // 1000000.
    return static_cast<float>(std::clamp<std::uint32_t>(far_clip, 10000, 1000000));
}

bool is_text(const std::vector<std::uint8_t>& data) {
    // Control bytes first: binary data fails at its first one, not after a pass over all of it.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t byte = data[i];
        if ((byte < 0x09 || (byte > 0x0D && byte < 0x1F)) || byte == 0x7F) return false;
        // U+0080 to U+009F are C2 80 to C2 9F in valid UTF-8; only U+0085 counts as text.
        if (byte == 0xC2 && i + 1 < data.size() && data[i + 1] >= 0x80 && data[i + 1] <= 0x9F && data[i + 1] != 0x85) {
            return false;
        }
    }
    // Bytes that passed the scan must still form valid UTF-8, since the scan leaves lead and
    // continuation bytes unchecked apart from the C2 pair.
    return is_valid_utf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Preview::Preview(PreviewViewportFactory make_viewport) : make_viewport_(std::move(make_viewport)) {
    // Without a GPU nothing has failed yet: the first content that needs one tries again.
    if (auto made = make_viewport_()) viewport_ = std::move(*made);
}

bool Preview::has_viewport() {
    // Retried on every call while no viewport exists; the error text becomes the failure cause,
    // which show() cleared just before.
    if (!viewport_) {
        auto made = make_viewport_();
        if (made) {
            viewport_ = std::move(*made);
        } else {
            failure_cause_ = std::move(made.error());
        }
    }
    return viewport_ != nullptr;
}

void Preview::set_result(const PreviewResult<void>& result) {
    // A success clears both flags; NotSupported sets only unsupported, and any other error sets
    // only failed.
    failed_ = !result && result.error() != PreviewError::NotSupported;
    unsupported_ = !result && result.error() == PreviewError::NotSupported;
}

std::string_view Preview::text() const {
    if (!raw_) return {};
    if (!raw_is_text_) return NOT_TEXT;
    // The view points into raw_, so it is only good until the next show() replaces or resets it.
    return {reinterpret_cast<const char*>(raw_->data()), raw_->size()};
}

bool Preview::show(PreviewContent content) {
    // The counter is shared by all Preview objects, so numbers stay distinct across windows; the
    // first content gets 1.
    static std::atomic<std::uint64_t> shown{0};
    content_number_ = ++shown;
    failure_cause_.clear();
    raw_is_text_ = false;
    name_.clear();
    raw_.reset();
    tab_ = PreviewTab::Viewport;
    if (auto* bytes = std::get_if<preview::Bytes>(&content)) {
        raw_is_text_ = is_text(bytes->data);
        tab_ = raw_is_text_ ? PreviewTab::Text : PreviewTab::Binary;
        name_ = std::move(bytes->title);
        raw_ = std::move(bytes->data);
        failed_ = unsupported_ = false;
        // Raw content empties the viewport, so going back to the Viewport tab shows nothing from
        // the previous content.
        if (viewport_) {
            viewport_->mark_dirty();
            viewport_->clear();
        }
        return true;
    }
    if (!has_viewport()) {
        // No GPU: nothing can be drawn until a later content finds one.
        failed_ = true;
        unsupported_ = false;
        return false;
    }
    viewport_->mark_dirty();
    std::visit(
        [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            // None marks the preview unsupported and Failed marks it failed; both empty the
            // viewport.
            if constexpr (std::is_same_v<C, preview::None> || std::is_same_v<C, preview::Failed>) {
                viewport_->clear();
                failed_ = std::is_same_v<C, preview::Failed>;
                unsupported_ = !failed_;
            } else if constexpr (std::is_same_v<C, preview::Image>) {
                set_result(viewport_->set_image(std::move(c.title), std::move(c.image)));
            } else if constexpr (std::is_same_v<C, preview::Model>) {
                set_result(viewport_->set_model(std::move(c.title), std::move(c.model), std::move(c.images)));
            } else if constexpr (std::is_same_v<C, preview::ImageSet>) {
                viewport_->set_image_set(std::move(c.title), std::move(c.images));
                // set_image_set reports no result, so both flags are cleared as on success.
                set_result({});
            }
        },
        content);
    return false;
}

void Preview::viewport_input(const ViewportMessage& message, const Settings& settings) {
    if (!viewport_) return;
    viewport_->handle_input(message, effective_far_clip(settings.far_clip), settings.preview_controls);
}

void Preview::settings_changed(const Settings& settings) {
    if (!viewport_) return;
    viewport_->mark_dirty();
    viewport_->set_far_clip(effective_far_clip(settings.far_clip));
}

}  // namespace quarn
