#pragma once
// The handle of a feature's worker, read and written by the toggle's jobs, which may overlap.

#include <mutex>
#include <string>
#include <utility>

#include "ui/ui.h"

namespace quillet {

class WorkerSlot {
public:
    WorkerHandle get() const {
        std::lock_guard lock(mutex_);
        return handle_;
    }
    void set(WorkerHandle handle) {
        std::lock_guard lock(mutex_);
        handle_ = handle;
    }

private:
    mutable std::mutex mutex_;
    WorkerHandle handle_ = 0;
};

// The worker-start toggle over a slot: the handle it ends is read from the slot, and the one it
// starts is kept there.
inline void ToggleWorker(Ui& ui, const std::string& button, const std::string& startCaption,
                         const std::string& stopCaption, WorkerSlot& slot, Routine routine) {
    WorkerHandle handle = slot.get();
    ToggleWorker(ui, button, startCaption, stopCaption, handle, std::move(routine));
    slot.set(handle);
}

}  // namespace quillet
