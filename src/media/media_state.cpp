/*
 * Keeps what a fetch leaves for the page's other buttons behind one mutex. A fetch stores the item
 * text and the pictures slot by slot, then finishFetch sets the count and shows picture 1. After
 * that, step walks the shown index with wrap-around.
 */
#include "media/media_state.h"

#include <algorithm>

namespace quillet {

MediaState::Snapshot MediaState::snapshot() const {
    std::lock_guard lock(mutex_);
    return {itemPageText_, slots_, pictureCount_, pictureIndex_};
}

std::string MediaState::itemPageText() const {
    std::lock_guard lock(mutex_);
    return itemPageText_;
}

void MediaState::setItemPageText(std::string text) {
    std::lock_guard lock(mutex_);
    itemPageText_ = std::move(text);
}

void MediaState::storePicture(int slot, Bytes bytes) {
    if (slot < 1 || slot > kPictureSlotCount) {
        return;
    }
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot - 1)] = std::move(bytes);
}

Bytes MediaState::picture(int slot) const {
    if (slot < 1 || slot > kPictureSlotCount) {
        return {};
    }
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(slot - 1)];
}

void MediaState::finishFetch(int count) {
    std::lock_guard lock(mutex_);
    pictureCount_ = std::clamp(count, 0, kPictureSlotCount);
    pictureIndex_ = 1;
}

std::optional<Bytes> MediaState::step(int direction) {
    std::lock_guard lock(mutex_);
    if (pictureCount_ < 1) {
        return std::nullopt;
    }
    // Example: with 3 pictures and picture 3 shown, a forward step gives 4, which wraps to 1. A
    // backward step from 1 gives 0, which wraps to 3.
    pictureIndex_ += direction < 0 ? -1 : 1;
    if (pictureIndex_ < 1) {
        pictureIndex_ = pictureCount_;
    } else if (pictureIndex_ > pictureCount_) {
        pictureIndex_ = 1;
    }
    return slots_[static_cast<std::size_t>(pictureIndex_ - 1)];
}

}  // namespace quillet
