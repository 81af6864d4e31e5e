#pragma once
// Item addresses as users paste them: desktop and mobile links of either marketplace, the
// app's share text around a link, or the bare item number. Each is read as the item number and
// its marketplace, and fetched as the item's page on the configured item host.

#include <string>
#include <string_view>

namespace quillet {

struct ItemLink {
    // What to fetch: the canonical item address on the configured host; the text unchanged when
    // it is that address already or names no item.
    std::string address;
    // The item number read from the text; empty when the text names none.
    std::string itemId;
};

// taobaoBase and tmallBase are the configured taobao_item and tmall_item endpoints (scheme +
// host + port). A Tmall host (tmall.com, tmall.hk, their subdomains, or the host of tmallBase)
// means a Tmall item; any other host, and a bare number, a Taobao item.
ItemLink ResolveItemLink(std::string_view text, std::string_view taobaoBase,
                         std::string_view tmallBase);

// The same with the bases of the endpoints table.
ItemLink ResolveItemLink(std::string_view text);

}  // namespace quillet
