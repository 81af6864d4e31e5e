#include "media/handlers.h"

#include <string>
#include <vector>

#include "media/product_page.h"
#include "net/item_link.h"
#include "net/login_wall.h"
#include "net/ordered_fetcher.h"
#include "net/page_text.h"
#include "net/web_access.h"
#include "text/codepage.h"
#include "text/text_util.h"
#include "ui/files.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

// Creates the item folder under the title as it reads now, and the folder of one kind of
// picture inside it; gives that folder's path.
std::string createPictureFolder(Ui& ui, const std::string& root, const char* kind) {
    const std::string item = JoinPath(root, ItemFolderName(ui.GetControlText(kTitleBox)));
    // The title may have changed since the item folder was made: the picture folder then
    // needs its own item folder.
    CreateFolder(item);
    const std::string folder = JoinPath(item, kind);
    CreateFolder(folder);
    return folder;
}

void savePictures(Ui& ui, const std::vector<std::string>& addresses, const std::string& folder,
                  const char* counterLabel, std::string (*counterText)(int, int),
                  int picturesInFlight) {
    OrderedFetcher<Bytes> fetcher(addresses.size(), picturesInFlight, [&addresses](std::size_t i) {
        return WebAccessObject(addresses[i]);
    });
    const int count = static_cast<int>(addresses.size());
    for (int i = 1; i <= count; ++i) {
        ui.ProcessPendingEvents();
        ui.SetControlText(counterLabel, counterText(i, count));
        const Bytes body = fetcher.take(static_cast<std::size_t>(i - 1));
        // A failed fetch still leaves its numbered file, empty.
        WriteFileBytes(
            JoinPath(folder, PictureFileName(i, addresses[static_cast<std::size_t>(i - 1)])), body);
    }
}

// The user hears of a login or verification page in the feature's own words and box.
void tellWall(Ui& ui, LoginWall wall) {
    if (wall != LoginWall::None) {
        TellLoginWall(ui, wall, kStyleExclamation, kMessageCaption);
    }
}

}  // namespace

void FetchItem(Ui& ui, MediaState& state, int picturesInFlight) {
    // A pasted mobile or share link is fetched, and read, as the item page it names.
    const std::string address = ResolveItemLink(ui.GetControlText(kAddressBox)).address;
    std::string page = FetchPageText(address);
    ItemPage item = ReadItemPage(page, IsTaobaoAddress(address, TaobaoItemHost()));
    const LoginWall wall = ItemPageWall(page, item);
    if (wall != LoginWall::None) {
        // Taken as no page at all: nothing of the wall is shown, and the download asks for a
        // fetch first instead of saving its pictures.
        page.clear();
        item = {};
    }
    state.setItemPageText(page);
    ui.SetControlText(kTitleBox, item.title);
    // Only as many pictures as there are slots are fetched at all.
    if (item.mainPictures.size() > static_cast<std::size_t>(kPictureSlotCount)) {
        item.mainPictures.resize(kPictureSlotCount);
    }
    const int count = static_cast<int>(item.mainPictures.size());
    ui.SetControlVisible(kProgressLabel, true);
    const std::vector<std::string>& pictures = item.mainPictures;
    OrderedFetcher<Bytes> fetcher(pictures.size(), picturesInFlight, [&pictures](std::size_t i) {
        return WebAccessObject(pictures[i]);
    });
    for (int i = 1; i <= count; ++i) {
        ui.ProcessPendingEvents();
        ui.SetControlText(kProgressLabel, FetchProgressText(i));
        Bytes picture = fetcher.take(static_cast<std::size_t>(i - 1));
        ui.SetPictureBytes(kPictureBox, picture);
        // Moved, not copied: a large picture is held once by the slots and once by the window.
        state.storePicture(i, std::move(picture));
    }
    ui.SetControlVisible(kProgressLabel, false);
    ui.SetPictureBytes(kPictureBox, state.picture(1));
    state.finishFetch(count);
    tellWall(ui, wall);
}

void ShowPreviousPicture(Ui& ui, MediaState& state) {
    if (auto picture = state.step(-1)) {
        ui.SetPictureBytes(kPictureBox, *picture);
    }
}

void ShowNextPicture(Ui& ui, MediaState& state) {
    if (auto picture = state.step(1)) {
        ui.SetPictureBytes(kPictureBox, *picture);
    }
}

void CopyTitle(Ui& ui) {
    ui.SetClipboardText(ui.GetControlText(kTitleBox));
}

void CopyPicture(Ui& ui) {
    const Bytes picture = ui.GetPictureBytes(kPictureBox);
    if (!picture.empty()) {
        ui.SetClipboardPicture(picture);
    }
}

void ToggleDownload(Ui& ui, const std::shared_ptr<MediaState>& state) {
    ToggleWorker(ui, kDownloadButton, kDownloadCaption, kStopDownloadCaption,
                 state->downloadWorker(),
                 [state](Ui& worker) { DownloadPictures(worker, *state, kPicturesInFlight); });
}

void DownloadPictures(Ui& ui, const MediaState& state, int picturesInFlight) {
    const std::string page = state.itemPageText();
    if (page.empty()) {
        ui.ShowMessage(kNothingFetched, kStyleExclamation, kMessageCaption);
        return;
    }
    const bool taobao =
        IsTaobaoAddress(ResolveItemLink(ui.GetControlText(kAddressBox)).address, TaobaoItemHost());
    const std::string root = ProgramFolder();
    const std::string itemFolder = JoinPath(root, ItemFolderName(ui.GetControlText(kTitleBox)));
    CreateFolder(itemFolder);

    const std::string mainFolder = createPictureFolder(ui, root, kMainPictureFolder);
    savePictures(ui, ReadItemPage(page, taobao).mainPictures, mainFolder, kMainCounterLabel,
                 MainCounterText, picturesInFlight);

    const std::string detailFolder = createPictureFolder(ui, root, kDetailPictureFolder);
    const std::string descriptionAddress = DescriptionAddress(page, taobao);
    const std::string description =
        descriptionAddress.empty() ? std::string() : FetchPageText(descriptionAddress);
    const LoginWall wall = DescriptionWall(description);
    savePictures(
        ui,
        wall == LoginWall::None ? DetailPictures(description, taobao) : std::vector<std::string>(),
        detailFolder, kDetailCounterLabel, DetailCounterText, picturesInFlight);
    // From the worker the box is not modal; the main pictures are on disk already.
    tellWall(ui, wall);

    ui.ShowMessage(DownloadDoneText(itemFolder, ProgramFolderIsUserData()), kStyleInformation,
                   kMessageCaption);
}

std::shared_ptr<MediaState> BindMediaHandlers(EventTable& events) {
    auto state = std::make_shared<MediaState>();
    events.bind(kFetchButton, Event::Clicked,
                [state](Ui& ui) { FetchItem(ui, *state, kPicturesInFlight); });
    events.bind(kPreviousButton, Event::Clicked,
                [state](Ui& ui) { ShowPreviousPicture(ui, *state); });
    events.bind(kNextButton, Event::Clicked, [state](Ui& ui) { ShowNextPicture(ui, *state); });
    events.bind(kCopyTitleButton, Event::Clicked, CopyTitle);
    events.bind(kCopyPictureButton, Event::Clicked, CopyPicture);
    events.bind(kDownloadButton, Event::Clicked, [state](Ui& ui) { ToggleDownload(ui, state); });
    return state;
}

}  // namespace quillet
