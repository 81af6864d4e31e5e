#include "lookup/shelf.h"

#include "lookup/controls.h"
#include "text/times.h"

namespace quillet {

std::string ShelfPostBody(std::string_view itemId) {
    // "123" gives "pattern=1&wwid=&goodid=123&page=1".
    return "pattern=1&wwid=&goodid=" + std::string(itemId) + "&page=1";
}

std::string ShelfPictureAddress(std::string_view img) {
    return "https:" + std::string(img);
}

// Every value comes from the first record, data[0]. The creation time is shown as given, and only
// the listing and delisting times are formatted.
std::vector<LabelText> ShelfLabelTexts(const JsonDocument& answer, bool uses24Hour) {
    return {
        {kLabelTitle, "商品标题：" + answer.getValue("data[0].title")},
        {kLabelCreated, "创建时间：" + answer.getValue("data[0].create")},
        {kLabelListed,
         "上架时间：" + FormatServiceTime(answer.getValue("data[0].start"), uses24Hour)},
        {kLabelDelisted,
         "下架时间：" + FormatServiceTime(answer.getValue("data[0].end"), uses24Hour)},
    };
}

}  // namespace quillet
