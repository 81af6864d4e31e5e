// The reading of the lookup service's two answers, the credit report and the shelf record,
// over a fuzzed answer parsed as the handlers parse it (a failed parse reads as empty).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/report.h"
#include "lookup/shelf.h"
#include "text/codepage.h"
#include "text/json_document.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Every label named, its text valid UTF-8 (labels show it as it is).
void checkLabels(const std::vector<quillet::LabelText>& labels, std::size_t count) {
    if (labels.size() != count) {
        __builtin_trap();
    }
    for (const quillet::LabelText& label : labels) {
        if (label.label == nullptr || std::strlen(label.label) == 0 ||
            !quillet::isValidUtf8(label.text)) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quillet::JsonDocument answer;
    answer.parse(std::string_view(reinterpret_cast<const char*>(data), size));

    const auto report = quillet::ReportLabelTexts(answer);
    checkLabels(report, 17);
    const std::string verdict = quillet::ReportVerdict(
        answer.getValue("authed"), answer.getValue("week_avg"), answer.getValue("buyer_good_rate"));
    if (report.back().text != verdict ||
        (verdict != quillet::kVerdictSafe && verdict != quillet::kVerdictUnsafe &&
         verdict != quillet::kVerdictDangerous && verdict != quillet::kVerdictNone)) {
        __builtin_trap();
    }

    for (bool uses24Hour : {true, false}) {
        checkLabels(quillet::ShelfLabelTexts(answer, uses24Hour), 4);
    }
    const std::string picture = quillet::ShelfPictureAddress(answer.getValue("data[0].img"));
    if (!startsWith(picture, "https:") || !quillet::isValidUtf8(picture)) {
        __builtin_trap();
    }
    return 0;
}
