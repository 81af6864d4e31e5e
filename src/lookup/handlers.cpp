#include "lookup/handlers.h"

#include <memory>

#include "lookup/controls.h"
#include "lookup/report.h"
#include "lookup/service.h"
#include "lookup/shelf.h"
#include "net/login_wall.h"
#include "net/web_access.h"
#include "text/json_document.h"
#include "ui/login_notice.h"

namespace quillet {

namespace {

void writeLabels(Ui& ui, const std::vector<LabelText>& labels) {
    for (const LabelText& l : labels) {
        ui.SetControlText(l.label, l.text);
    }
}

// Posts to the service and parses its answer. The answer is expected to be JSON; anything else
// is looked at for a login or verification page, which wall receives.
void postForJson(const std::string& base, std::string_view path, const std::string& body,
                 const std::string& cookie, JsonDocument& answer, LoginWall& wall) {
    Bytes bytes;
    // A failed parse leaves a null root, which reads every member as the empty text.
    const bool parsed = answer.parse(PostToService(base, std::string(path), body, cookie, &bytes));
    wall = parsed ? LoginWall::None : FindLoginWall(bytes);
}

// Said after the labels are written, as they read for an empty answer.
void tellWall(Ui& ui, LoginWall wall) {
    if (wall != LoginWall::None) {
        TellLoginWall(ui, wall, 0, "信息：");
    }
}

}  // namespace

void ReputationReportHandler(Ui& ui, LookupState& state) {
    const std::string base = LookupServiceBase();
    const std::string cookie =
        FetchServiceCookie(ui, state.browser, ServiceUrl(base, kCreditPagePath));
    const std::string body = CreditPostBody(ui.GetControlText(kAccountBox));
    JsonDocument answer;
    LoginWall wall = LoginWall::None;
    postForJson(base, kCreditPostPath, body, cookie, answer, wall);
    writeLabels(ui, ReportLabelTexts(answer));
    tellWall(ui, wall);
}

void ListingTimesHandler(Ui& ui, LookupState& state) {
    const std::string base = LookupServiceBase();
    const std::string cookie =
        FetchServiceCookie(ui, state.browser, ServiceUrl(base, kShelfPagePath));
    const std::string body = ShelfPostBody(ui.GetControlText(kItemIdBox));
    JsonDocument answer;
    LoginWall wall = LoginWall::None;
    postForJson(base, kShelfPostPath, body, cookie, answer, wall);
    // A plain download that checks certificates; a failure gives no bytes, an empty picture.
    const Bytes picture = DownloadBytes(ShelfPictureAddress(answer.getValue("data[0].img")));
    ui.SetPictureBytes(kShelfPicture, picture);
    writeLabels(ui, ShelfLabelTexts(answer, ui.LocaleUses24Hour()));
    tellWall(ui, wall);
}

void BindLookupHandlers(EventTable& events) {
    auto state = std::make_shared<LookupState>();
    events.bind(kReportButton, Event::Clicked,
                [state](Ui& ui) { ReputationReportHandler(ui, *state); });
    events.bind(kShelfButton, Event::Clicked, [state](Ui& ui) { ListingTimesHandler(ui, *state); });
}

}  // namespace quillet
