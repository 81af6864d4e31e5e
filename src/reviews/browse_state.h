#pragma once
// What the review picture browser shows: the photo count of the review, the photo shown and
// the folder its files lie in. Each opening of the browser sets it afresh; the two step
// buttons run as jobs of their own, so it is guarded by its own mutex.

#include <mutex>
#include <string>

namespace quillet {

class BrowseState {
public:
    struct View {
        int count = 0;
        int position = 0;
        std::string folder;  // empty: the photos have no folder (no item id in the address)
    };

    // Starts browsing a review: position 1 of count photos in folder.
    View start(int count, std::string folder);
    // Steps forwards (+1) or backwards (-1), wrapping around at both ends.
    View step(int direction);
    View view() const;
    // The file name of the last photo looked up; empty when none was found.
    void setFileName(std::string name);
    std::string fileName() const;

private:
    mutable std::mutex mutex_;
    View view_;
    std::string fileName_;
};

// The browser's caption for a position.
std::string BrowseCaption(int position, int count);

}  // namespace quillet
