#pragma once
// The review page: the collection worker behind 开始采集 / 停止采集 (the Taobao and the Tmall
// collectors, the discounted price, the review rows and their photos) and the review picture
// browser opened by a double-click on a review row.

#include <memory>
#include <string>

#include "export/handlers.h"
#include "reviews/browse_state.h"
#include "reviews/reviews.h"
#include "ui/event_table.h"
#include "ui/ui.h"
#include "ui/worker_slot.h"

namespace quillet {

// What the bound handlers share: the review worker's handle and the browser's state.
class ReviewState {
public:
    WorkerSlot& reviewWorker() { return reviewWorker_; }
    BrowseState& browse() { return browse_; }

private:
    WorkerSlot reviewWorker_;
    BrowseState browse_;
};

struct CollectOptions {
    int photosInFlight = kPhotosInFlight;  // 1: one photo after the other
    int firstRetryPauseMs = kFirstRetryPauseMs;
};

// The click of 开始采集 / 停止采集: starts or ends the review worker.
void ToggleCollection(Ui& ui, const std::shared_ptr<ReviewState>& state,
                      const CollectOptions& options = {});
// The review worker: fetches the item page the address box names (a pasted link or a bare item
// number counts as that item's page) and runs the collector of its marketplace.
void CollectReviews(Ui& ui, const CollectOptions& options = {});

// The double-click on a review row: opens the browser when the row has stored photos.
void OpenPhotoBrowser(Ui& ui);
// The browser's created event: browse the selected row's photos from the first.
void StartBrowsing(Ui& ui, BrowseState& browse);
void ShowNextPhoto(Ui& ui, BrowseState& browse);
void ShowPreviousPhoto(Ui& ui, BrowseState& browse);

// The review list as it is exported: its columns, then the photo count and the folder that row's
// photos were saved in (empty when none), with the item id of the address box as the key.
ExportRequest ReviewExportRequest(Ui& ui);

// Binds the page's and the browser's handlers around one new state, which it returns.
std::shared_ptr<ReviewState> BindReviewHandlers(EventTable& events);

}  // namespace quillet
