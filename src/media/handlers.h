#pragma once
// The product media page: fetching an item's title and main pictures (获取信息), stepping
// through them, copying the title or the shown picture, and the download worker that saves
// every main and detail picture into folders beside the program.

#include <memory>

#include "media/media_state.h"
#include "ui/event_table.h"
#include "ui/ui.h"

namespace quillet {

// The click of 获取信息, with a chosen number of picture requests at once (1: one after the
// other); the bound handler uses kPicturesInFlight.
void FetchItem(Ui& ui, MediaState& state, int picturesInFlight);
void ShowPreviousPicture(Ui& ui, MediaState& state);
void ShowNextPicture(Ui& ui, MediaState& state);
void CopyTitle(Ui& ui);
void CopyPicture(Ui& ui);
// The click of 下载图片 / 停止下载: starts or ends the download worker.
void ToggleDownload(Ui& ui, const std::shared_ptr<MediaState>& state);
// The download worker's routine. It works on its own copy of the item page, so the state is
// left as the fetch made it.
void DownloadPictures(Ui& ui, const MediaState& state, int picturesInFlight);

// Binds the page's handlers around one new state, which it returns.
std::shared_ptr<MediaState> BindMediaHandlers(EventTable& events);

}  // namespace quillet
