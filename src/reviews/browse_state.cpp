/*
 * Keeps the picture browser's position, count and folder under one mutex, so each call returns a
 * consistent copy of the view; start resets the position to 1 and clears the file name.
 */
#include "reviews/browse_state.h"

#include <utility>

namespace quillet {

BrowseState::View BrowseState::start(int count, std::string folder) {
    std::lock_guard lock(mutex_);
    view_ = {count, 1, std::move(folder)};
    fileName_.clear();
    return view_;
}

BrowseState::View BrowseState::step(int direction) {
    std::lock_guard lock(mutex_);
    // Wraps around: with 5 pictures, forward from 5 goes to 1 and back from 1 goes to 5.
    if (direction > 0) {
        view_.position = view_.position >= view_.count ? 1 : view_.position + 1;
    } else {
        view_.position = view_.position <= 1 ? view_.count : view_.position - 1;
    }
    return view_;
}

BrowseState::View BrowseState::view() const {
    std::lock_guard lock(mutex_);
    return view_;
}

void BrowseState::setFileName(std::string name) {
    std::lock_guard lock(mutex_);
    fileName_ = std::move(name);
}

std::string BrowseState::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

std::string BrowseCaption(int position, int count) {
    return "图片浏览 " + std::to_string(position) + "/" + std::to_string(count);
}

}  // namespace quillet
