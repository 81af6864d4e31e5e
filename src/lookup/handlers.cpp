#include "lookup/handlers.h"

#include <memory>

#include "lookup/controls.h"
#include "lookup/report.h"
#include "lookup/service.h"
#include "lookup/shelf.h"
#include "net/web_access.h"
#include "text/json_document.h"

namespace quillet {

namespace {

void writeLabels(Ui& ui, const std::vector<LabelText>& labels) {
    for (const LabelText& l : labels) {
        ui.SetControlText(l.label, l.text);
    }
}

}  // namespace

void ReputationReportHandler(Ui& ui, LookupState& state) {
    const std::string base = LookupServiceBase();
    const std::string cookie =
        FetchServiceCookie(ui, state.browser, ServiceUrl(base, kCreditPagePath));
    const std::string body = CreditPostBody(ui.GetControlText(kAccountBox));
    JsonDocument answer;
    // A failed parse leaves a null root, which reads every member as the empty text.
    answer.parse(PostToService(base, std::string(kCreditPostPath), body, cookie));
    writeLabels(ui, ReportLabelTexts(answer));
}

void ListingTimesHandler(Ui& ui, LookupState& state) {
    const std::string base = LookupServiceBase();
    const std::string cookie =
        FetchServiceCookie(ui, state.browser, ServiceUrl(base, kShelfPagePath));
    const std::string body = ShelfPostBody(ui.GetControlText(kItemIdBox));
    JsonDocument answer;
    answer.parse(PostToService(base, std::string(kShelfPostPath), body, cookie));
    // A plain download that checks certificates; a failure gives no bytes, an empty picture.
    const Bytes picture = DownloadBytes(ShelfPictureAddress(answer.getValue("data[0].img")));
    ui.SetPictureBytes(kShelfPicture, picture);
    writeLabels(ui, ShelfLabelTexts(answer, ui.LocaleUses24Hour()));
}

void BindLookupHandlers(EventTable& events) {
    auto state = std::make_shared<LookupState>();
    events.bind(kReportButton, Event::Clicked,
                [state](Ui& ui) { ReputationReportHandler(ui, *state); });
    events.bind(kShelfButton, Event::Clicked, [state](Ui& ui) { ListingTimesHandler(ui, *state); });
}

}  // namespace quillet
