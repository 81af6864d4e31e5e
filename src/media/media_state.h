#pragma once
// What a fetch leaves for the page's other buttons: the item page, the main pictures in their
// slots, how many there are and which one is shown, and the download worker's handle. The
// fetch, the stepping buttons and the download worker run on different threads, so every
// access goes through a mutex.

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "media/media.h"
#include "ui/worker_slot.h"

namespace quillet {

class MediaState {
public:
    struct Snapshot {
        std::string itemPageText;
        std::array<Bytes, kPictureSlotCount> pictureSlots;
        int pictureCount = 0;
        int pictureIndex = 0;
    };
    Snapshot snapshot() const;

    std::string itemPageText() const;
    void setItemPageText(std::string text);

    // Slots are numbered 1 to kPictureSlotCount; any other number is ignored (empty bytes).
    void storePicture(int slot, Bytes bytes);
    Bytes picture(int slot) const;
    // Ends a fetch that found `count` pictures: the count (at most the slots) and picture 1.
    void finishFetch(int count);
    // Moves the shown picture by one, wrapping at both ends, and gives its bytes; nothing when
    // no picture was found.
    std::optional<Bytes> step(int direction);

    WorkerSlot& downloadWorker() { return downloadWorker_; }

private:
    mutable std::mutex mutex_;
    std::string itemPageText_;
    std::array<Bytes, kPictureSlotCount> slots_;
    int pictureCount_ = 0;
    int pictureIndex_ = 0;
    WorkerSlot downloadWorker_;
};

}  // namespace quillet
