#include "reviews/handlers.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "net/endpoints.h"
#include "net/item_link.h"
#include "net/login_wall.h"
#include "net/ordered_fetcher.h"
#include "net/page_text.h"
#include "net/web_access.h"
#include "reviews/review_answer.h"
#include "text/codepage.h"
#include "text/coding.h"
#include "text/text_between.h"
#include "text/times.h"
#include "ui/files.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

constexpr std::string_view kTaobaoTitleEnd = "-淘宝网</title>";

// One collection press: its options, and whether the user has been told of a login wall.
struct Collection {
    Ui& ui;
    const CollectOptions& options;
    bool wallSaid = false;

    // True when the body is a login or verification page; the user is told once per press.
    // Only asked where the expected answer is missing.
    bool stoppedByWall(std::string_view body) {
        const LoginWall wall = FindLoginWall(body);
        if (wall == LoginWall::None) {
            return false;
        }
        if (!wallSaid) {
            wallSaid = true;
            TellLoginWall(ui, wall, 0, "信息：");
        }
        return true;
    }
};

struct ReviewAnswer {
    Bytes body;        // as received: a wall in GBK is recognisable only here
    std::string text;  // percent escapes resolved
};

ReviewAnswer fetchReviewAnswer(const std::string& address) {
    ReviewAnswer answer;
    answer.body = WebAccessInet(address);
    answer.text = urlDecode(answer.body, true);
    return answer;
}

// Appends one row per review, numbered by its place in the list, and saves each review's
// photos in a folder of its own named by that number. The photos of the whole page are
// requested several at once; rows, counters and files still follow in review order.
void addReviewRows(Ui& ui, const std::string& reviewFolder, const std::vector<ReviewEntry>& reviews,
                   int photosInFlight) {
    std::vector<std::string> addresses;
    for (const ReviewEntry& review : reviews) {
        for (const std::string& photo : review.photos) {
            addresses.push_back("https:" + photo);
        }
    }
    OrderedFetcher<Bytes> fetcher(addresses.size(), photosInFlight, [&addresses](std::size_t i) {
        return WebAccessObject(addresses[i]);
    });
    std::size_t next = 0;
    for (const ReviewEntry& review : reviews) {
        ui.ProcessPendingEvents();
        const int row = ui.ListAddRow(kReviewList);
        ui.ListEnsureVisible(kReviewList, row);
        ui.ListSelectRow(kReviewList, row);
        const int number = row + 1;
        ui.ListSetCell(kReviewList, row, kReviewNumberColumn, std::to_string(number));
        ui.ListSetCell(kReviewList, row, kReviewTextColumn, review.text);
        const int count = static_cast<int>(std::min<std::size_t>(review.photos.size(), INT_MAX));
        if (count < 1) {
            ui.ListSetCell(kReviewList, row, kReviewPhotoColumn, PhotoCountText(0));
            continue;
        }
        const std::string folder = JoinPath(reviewFolder, padZeros(std::to_string(number), 3));
        CreateFolder(folder);
        for (int j = 1; j <= count; ++j) {
            ui.ProcessPendingEvents();
            ui.ListSetCell(kReviewList, row, kReviewPhotoColumn, PhotoProgressText(j, count));
            const std::string& photo = review.photos[static_cast<std::size_t>(j - 1)];
            // A failed fetch still leaves its numbered file, empty.
            WriteFileBytes(JoinPath(folder, NumberedFileName(j, photo)), fetcher.take(next++));
        }
        ui.ListSetCell(kReviewList, row, kReviewPhotoColumn, PhotoCountText(count));
    }
}

std::string createReviewFolder(const std::string& itemId) {
    const std::string folder = JoinPath(ProgramFolder(), ReviewFolderName(itemId));
    CreateFolder(folder);
    return folder;
}

std::string tmallTitleEnd() {
    std::string end = Endpoint("tmall_title_domain");
    end.insert(0, 1, '-');
    return end.append("天猫</title>");
}

// Looks for the item in the desktop search for its title and writes its discounted price.
void LookUpDiscountPrice(Collection& c, const std::string& title, const std::string& itemId) {
    Ui& ui = c.ui;
    const std::string base = Endpoint("desktop_search");
    const auto check = [&ui] { ui.ProcessPendingEvents(); };
    std::string price;
    for (int k = 0; k < kPriceSearchPages && price.empty(); ++k) {
        ui.ProcessPendingEvents();
        const Bytes body = WebAccessObject(DesktopSearchAddress(base, title, k));
        const std::string page = sanitizeUtf8(body);
        // A page without any result (a failed request, a login wall, the end of the results)
        // ends the look-up: the pages after it will not list the item either, and a server
        // that stalls would otherwise hold the collection for a hundred time limits.
        if (page.find("p4pTags") == std::string::npos) {
            c.stoppedByWall(body);
            break;
        }
        price = DiscountPriceIn(page, itemId, check);
    }
    ui.SetControlText(kDiscountPriceBox, price);
}

void collectTaobao(Collection& c, const std::string& page, const std::string& itemId) {
    Ui& ui = c.ui;
    const std::string sellerId = TextBetween(page, "userid=", ";");
    LookUpDiscountPrice(c, TextBetween(page, "<title>", kTaobaoTitleEnd), itemId);
    const std::string folder = createReviewFolder(itemId);
    const std::string base = Endpoint("taobao_rate");
    for (long long p = 1;; ++p) {
        const ReviewAnswer answer =
            fetchReviewAnswer(TaobaoReviewAddress(base, itemId, sellerId, p, RequestTimestamp()));
        if (JsonpText(answer.text).empty() && c.stoppedByWall(answer.body)) {
            return;
        }
        const long long pages = TaobaoPageCount(answer.text);
        ui.SetControlText(kReviewProgressLabel, std::to_string(p) + "/" + std::to_string(pages));
        addReviewRows(ui, folder, ReadTaobaoReviews(JsonpText(answer.text)),
                      c.options.photosInFlight);
        ui.PauseProcessingEvents(kPagePauseMs);
        if (p >= pages) {
            return;
        }
    }
}

void collectTmall(Collection& c, const std::string& page, const std::string& itemId) {
    Ui& ui = c.ui;
    const std::string spuId = TextBetween(page, "\"spuId\":\"", "\"");
    const std::string sellerId = TextBetween(page, "\"userId\":\"", "\"");
    LookUpDiscountPrice(c, TextBetween(page, "<title>", tmallTitleEnd()), itemId);
    const std::string folder = createReviewFolder(itemId);
    const std::string base = Endpoint("tmall_rate");
    for (long long p = 1;; ++p) {
        ui.ProcessPendingEvents();
        ReviewAnswer answer;
        long long lastPage = 0;
        // An answer without a usable last page is asked for again, after a pause that doubles
        // each time, a few times only: the server is not hammered and the collection ends.
        for (int attempt = 0;; ++attempt) {
            ui.ProcessPendingEvents();
            answer = fetchReviewAnswer(
                TmallReviewAddress(base, itemId, spuId, sellerId, p, RequestTimestamp()));
            lastPage = TmallLastPage(answer.text);
            if (lastPage != 0) {
                break;
            }
            if (attempt == kLastPageRetries || c.stoppedByWall(answer.body)) {
                return;
            }
            ui.PauseProcessingEvents(c.options.firstRetryPauseMs << attempt);
        }
        addReviewRows(ui, folder, ReadTmallReviews(JsonpText(answer.text)),
                      c.options.photosInFlight);
        ui.SetControlText(kReviewProgressLabel, std::to_string(p) + "/" + std::to_string(lastPage));
        ui.PauseProcessingEvents(kPagePauseMs);
        if (p >= lastPage) {
            return;
        }
    }
}

// The item id of the address box: the id a pasted link names, else ItemIdOf's reading of the text.
// Its exact id parameter wins over ItemIdOf's first "id=", which a long shop_id also matches.
std::string itemIdOf(const ItemLink& link, std::string_view text) {
    return link.itemId.empty() ? ItemIdOf(text) : link.itemId;
}

void showPosition(Ui& ui, BrowseState& browse, const BrowseState::View& view) {
    std::string name;
    if (!view.folder.empty()) {
        name = FindFirstMatchingFile(
            JoinPath(view.folder, padZeros(std::to_string(view.position), 3) + ".*"));
    }
    browse.setFileName(name);
    // A photo that is not there leaves the picture as it was.
    if (!name.empty()) {
        ui.SetPictureBytes(kBrowserPicture, ReadFileBytes(JoinPath(view.folder, name)));
    }
}

}  // namespace

void ToggleCollection(Ui& ui, const std::shared_ptr<ReviewState>& state,
                      const CollectOptions& options) {
    ToggleWorker(ui, kCollectButton, kCollectCaption, kStopCollectCaption, state->reviewWorker(),
                 [options](Ui& worker) { CollectReviews(worker, options); });
}

void CollectReviews(Ui& ui, const CollectOptions& options) {
    const std::string text = ui.GetControlText(kReviewAddressBox);
    const ItemLink link = ResolveItemLink(text);
    const std::string page = FetchPageText(link.address);
    // Without an item id there is no folder to fill and no review to ask for.
    const std::string itemId = itemIdOf(link, text);
    if (itemId.empty()) {
        return;
    }
    Collection c{ui, options};
    const bool taobao = page.find(kTaobaoTitleEnd) != std::string::npos;
    if (!taobao && TextBetween(page, "<title>", tmallTitleEnd()).empty() && c.stoppedByWall(page)) {
        return;
    }
    if (taobao) {
        collectTaobao(c, page, itemId);
    } else {
        collectTmall(c, page, itemId);
    }
}

void OpenPhotoBrowser(Ui& ui) {
    const int row = ui.ListSelectedRow(kReviewList);
    if (PhotoCount(ui.ListGetCell(kReviewList, row, kReviewPhotoColumn)) != 0) {
        ui.OpenWindow(kBrowserWindow, kBrowserOwner);
    }
}

void StartBrowsing(Ui& ui, BrowseState& browse) {
    const int row = ui.ListSelectedRow(kReviewList);
    const int count = PhotoCount(ui.ListGetCell(kReviewList, row, kReviewPhotoColumn));
    const std::string text = ui.GetControlText(kReviewAddressBox);
    const std::string itemId = itemIdOf(ResolveItemLink(text), text);
    std::string folder;
    if (!itemId.empty()) {
        const std::string number = ui.ListGetCell(kReviewList, row, kReviewNumberColumn);
        folder = JoinPath(JoinPath(ProgramFolder(), ReviewFolderName(itemId)),
                          SafeFileName(padZeros(number, 3)));
    }
    const BrowseState::View view = browse.start(count, std::move(folder));
    ui.SetControlText(kBrowserWindow, BrowseCaption(view.position, view.count));
    showPosition(ui, browse, view);
}

void ShowNextPhoto(Ui& ui, BrowseState& browse) {
    const BrowseState::View view = browse.step(1);
    ui.SetControlText(kBrowserWindow, BrowseCaption(view.position, view.count));
    showPosition(ui, browse, view);
}

void ShowPreviousPhoto(Ui& ui, BrowseState& browse) {
    const BrowseState::View view = browse.step(-1);
    showPosition(ui, browse, view);
    ui.SetControlText(kBrowserWindow, BrowseCaption(view.position, view.count));
}

ExportRequest ReviewExportRequest(Ui& ui) {
    ExportRequest request{ListTable(ui, kReviewList), "评价", ""};
    const std::string text = ui.GetControlText(kReviewAddressBox);
    request.key = itemIdOf(ResolveItemLink(text), text);
    request.table.columns.push_back({"照片数", 60, CellKind::Number});
    request.table.columns.push_back({"照片文件夹", 300, CellKind::Text});
    for (auto& row : request.table.rows) {
        const int count = PhotoCount(row[kReviewPhotoColumn]);
        std::string folder;
        if (count > 0 && !request.key.empty()) {
            folder = JoinPath(JoinPath(ProgramFolder(), ReviewFolderName(request.key)),
                              SafeFileName(padZeros(row[kReviewNumberColumn], 3)));
        }
        row.push_back(std::to_string(count));
        row.push_back(std::move(folder));
    }
    return request;
}

std::shared_ptr<ReviewState> BindReviewHandlers(EventTable& events) {
    auto state = std::make_shared<ReviewState>();
    events.bind(kCollectButton, Event::Clicked, [state](Ui& ui) { ToggleCollection(ui, state); });
    events.bind(kReviewList, Event::DoubleClicked, OpenPhotoBrowser);
    events.bind(kBrowserWindow, Event::Created,
                [state](Ui& ui) { StartBrowsing(ui, state->browse()); });
    events.bind(kBrowserNext, Event::Clicked,
                [state](Ui& ui) { ShowNextPhoto(ui, state->browse()); });
    events.bind(kBrowserPrevious, Event::Clicked,
                [state](Ui& ui) { ShowPreviousPhoto(ui, state->browse()); });
    return state;
}

}  // namespace quillet
