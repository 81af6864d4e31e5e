#pragma once
// The handle of a feature's worker, read and written by the toggle's jobs, which may overlap.

#include <mutex>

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

}  // namespace quillet
