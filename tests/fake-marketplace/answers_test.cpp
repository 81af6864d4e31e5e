// Each endpoint of the fake marketplace answers in the shape the program reads: the JSON is
// parsed, and the markers the program cuts pages with are looked for, following the same
// chain of addresses the program follows (item page, description page, pictures).

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "client.h"
#include "fake-marketplace/fake_marketplace.h"

namespace quillet::fake::test {
namespace {

using Json = nlohmann::ordered_json;

// Item and description pages are served in GBK. They are converted to UTF-8 through ICU so the
// tests can search them with UTF-8 literals.
std::string fromGbk(const std::string& gbk) {
    UErrorCode status = U_ZERO_ERROR;
    // Each GBK character takes one or two bytes and becomes at most three UTF-8 bytes, so twice
    // the input size plus some slack holds the whole result.
    std::string out(gbk.size() * 2 + 16, '\0');
    const int32_t n = ucnv_convert("UTF-8", "GBK", out.data(), static_cast<int32_t>(out.size()),
                                   gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    // On failure the result is emptied, so every later search in it fails too, on top of the
    // failure already recorded.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Judges the picture by its leading signature bytes, not by its name. The tests compare the result
// with the extension cut from the address, so content that disagrees with its name shows up.
// Anything unrecognised gives "?", which matches no extension.
std::string pictureFormat(const std::string& bytes) {
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) {
        return "jpg";
    }
    if (bytes.rfind("\x89PNG", 0) == 0) {
        return "png";
    }
    if (bytes.rfind("GIF89a", 0) == 0) {
        return "gif";
    }
    return "?";
}

// Gives a null image when Qt cannot decode the bytes. The tests check isNull to prove a served
// picture really decodes.
QImage decode(const std::string& bytes) {
    return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Each test gets a fresh FakeMarketplace with default options. url appends a path and query to the
// base address the fake gives for an endpoint.
class Answers : public ::testing::Test {
protected:
    std::string url(const std::string& endpoint, const std::string& pathAndQuery) const {
        return market.baseUrl(endpoint) + pathAndQuery;
    }
    // Only the keyword and the page vary. The keyword must already be percent-encoded, because it
    // is pasted into the query as it is.
    std::string searchUrl(const std::string& encodedKeyword, int page) const {
        return url(kMobileSearch,
                   "/search?event_submit_do_new_search_auction=1&_input_charset=utf-8&topSearch=1"
                   "&atype=b&searchfrom=1&action=home%3Aredirect_app_action&from=1&q=" +
                       encodedKeyword +
                       "&sst=1&n=20&buying=buyitnow&m=api4h5&abtest=14"
                       "&wlsort=14&page=" +
                       std::to_string(page));
    }
    // A wrong status is recorded but does not stop the test. The body is still parsed and throws
    // if it is not JSON.
    Json searchJson(const std::string& encodedKeyword, int page) const {
        const Reply r = fetch(searchUrl(encodedKeyword, page));
        EXPECT_EQ(r.status, 200);
        return Json::parse(r.body);
    }

    FakeMarketplace market;
};

// The endpoints file lists one "key=value" line per endpoint in a fixed order, each ending in a
// bare line break. Every host sits under localhost on the server's single port, and the Tmall
// title domain is a bare domain with no scheme or port.
TEST(Endpoints, FileNamesEveryKeyAndEveryHostAnswersOnThePort) {
    FakeMarketplace market;
    const std::string port = std::to_string(market.port());
    const std::string expected = "mobile_search=http://s.m.taobao.localhost:" + port + "\n" +
                                 "suggest=http://suggest.taobao.localhost:" + port + "\n" +
                                 "taobao_item=http://item.taobao.localhost:" + port + "\n" +
                                 "tmall_item=http://detail.tmall.localhost:" + port + "\n" +
                                 "tmall_title_domain=tmall.localhost\n" +
                                 "desktop_search=http://s.taobao.localhost:" + port + "\n" +
                                 "taobao_rate=http://rate.taobao.localhost:" + port + "\n" +
                                 "tmall_rate=http://rate.tmall.localhost:" + port + "\n" +
                                 "login=http://login.taobao.localhost:" + port + "\n" +
                                 "lookup_service=http://lookup.localhost:" + port + "\n" +
                                 "update=http://update.localhost:" + port + "\n" +
                                 "home_page=http://home.localhost:" + port + "\n";
    EXPECT_EQ(market.endpointsFileText(), expected);

    // The port in the name keeps servers of other test processes from writing the same file.
    const auto file =
        std::filesystem::temp_directory_path() / ("quillet-endpoints-" + port + ".txt");
    market.writeEndpointsFile(file);
    std::ifstream in(file, std::ios::binary);
    // The file is read in binary mode, so the line endings are compared byte for byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
    std::filesystem::remove(file);

    // The version file holds the text alone: no line break, no byte-order mark.
    const Reply version = fetch(market.baseUrl(kUpdate) + "/yz/bb.txt");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "1.0");
    // The new text is served to every later fetch from the same server.
    market.setVersionText("1.1");
    EXPECT_EQ(fetch(market.baseUrl(kUpdate) + "/yz/bb.txt").body, "1.1");

    const Reply home = fetch(market.baseUrl(kHomePage) + "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_NE(home.body.find("<html>"), std::string::npos);

    // A path the endpoint does not serve, and a host the server does not know.
    EXPECT_EQ(fetch(market.baseUrl(kUpdate) + "/yz/other.txt").status, 404);
    // The same path asked for by address rather than by host name gives 404. The server chooses
    // what to answer by the host name, not by the path alone.
    EXPECT_EQ(fetch("http://127.0.0.1:" + port + "/yz/bb.txt").status, 404);
}

TEST(Endpoints, HttpsEndpointsVerifyAgainstTheServedCertificate) {
    Options options;
    options.httpsEndpoints = true;
    FakeMarketplace market(options);
    const std::string text = market.endpointsFileText();
    EXPECT_NE(text.find("mobile_search=https://s.m.taobao.localhost:"), std::string::npos);
    EXPECT_NE(text.find("lookup_service=https://lookup.localhost:"), std::string::npos);
    EXPECT_NE(text.find("login=https://login.taobao.localhost:"), std::string::npos);
    // The version file and the home page stay on http, as the program fixes them.
    EXPECT_NE(text.find("update=http://update.localhost:"), std::string::npos);
    EXPECT_NE(text.find("home_page=http://home.localhost:"), std::string::npos);

    // With the fake's own certificate as the only authority, a result of CURLE_OK means the TLS
    // handshake and the certificate check both passed for that host name.
    Request verified;
    verified.caPem = market.certificatePem();
    // The login's hosts too: a login page the program shows verifies them.
    for (const char* endpoint : {kMobileSearch, kTaobaoItem, kLookupService, kLogin, kTmallPass}) {
        SCOPED_TRACE(endpoint);
        const Reply r = fetch(market.baseUrl(endpoint) + "/", verified);
        EXPECT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
        // The connection stays on HTTP/1.1 even over TLS.
        EXPECT_EQ(r.httpVersion, CURL_HTTP_VERSION_1_1);
    }
    // Pictures are named without a scheme and fetched with https: in front.
    const Reply picture =
        fetch("https://" + market.host(kPictures) + ":" + std::to_string(market.port()) +
                  "/imgextra/i1/1/O1CN01m1x1_!!1.jpg",
              verified);
    EXPECT_EQ(picture.code, CURLE_OK);
    EXPECT_EQ(pictureFormat(picture.body), "jpg");
    // Plain HTTP on the same port still works.
    EXPECT_EQ(fetch(market.baseUrl(kUpdate) + "/yz/bb.txt").body, "1.0");

    // The seven requests are the five hosts in the loop, the picture, and the plain version file.
    // Only the last of them came without TLS.
    const auto log = market.requests();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_TRUE(log[0].tls);
    EXPECT_FALSE(log[6].tls);
}

// The percent-encoded keyword is the one sent in the query; the titles below are checked for its
// decoded form.
TEST_F(Answers, MobileSearchIsCompactJsonOfTwentyStringRows) {
    // 手机 壳: Chinese characters and a space, every byte escaped as the program sends it.
    const std::string keyword = "%E6%89%8B%E6%9C%BA%20%E5%A3%B3";
    const Reply r = fetch(searchUrl(keyword, 2));
    ASSERT_EQ(r.status, 200);
    // No charset in the type, as the real search sends it.
    EXPECT_NE(r.headers.find("\r\nContent-Type: application/json\r\n"), std::string::npos)
        << r.headers;
    // The answer is compact: there are no line breaks and no space after a member's colon.
    EXPECT_EQ(r.body.find('\n'), std::string::npos);
    EXPECT_EQ(r.body.find("\": "), std::string::npos);
    // Percent-escapes and HTML entities inside the strings are served as they are, not decoded.
    EXPECT_NE(r.body.find("%3D"), std::string::npos);
    EXPECT_NE(r.body.find("&amp;"), std::string::npos);

    const Json j = Json::parse(r.body);
    std::vector<std::string> members;
    // ordered_json keeps the members in the order they were served, so this compares the member
    // order as well as the member names.
    for (const auto& [key, value] : j.items()) {
        members.push_back(key);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"totalPage", "RN", "result", "catmap", "ppath",
                                                 "defaultViewType", "listItem"}));
    const Json& items = j["listItem"];
    ASSERT_EQ(items.size(), 20u);
    int paid = 0;
    int paidWithoutComments = 0;
    for (const auto& item : items) {
        for (const auto& [key, value] : item.items()) {
            // Every member is a string, the flags and counts included.
            EXPECT_TRUE(value.is_string()) << key;
        }
        const std::string p4p = item["isP4p"];
        EXPECT_TRUE(p4p == "true" || p4p == "false") << p4p;
        const std::string b2c = item["isB2c"];
        EXPECT_TRUE(b2c == "0" || b2c == "1") << b2c;
        EXPECT_NE(item["title"].get<std::string>().find("手机 壳"), std::string::npos);
        const std::string id = item["itemNumId"];
        EXPECT_EQ(id.size(), 12u);
        // A listed item opens with the same title.
        EXPECT_EQ(market.item(id).title, item["title"].get<std::string>());
        if (p4p == "true") {
            ++paid;
            // A paid row with an empty commentCount is the case the program must cope with. At
            // least one of the twenty rows is of this kind.
            paidWithoutComments += item["commentCount"] == "" ? 1 : 0;
        }
    }
    EXPECT_GE(paid, 3);
    EXPECT_GE(paidWithoutComments, 1);

    // The same keyword gives the same page, and another seed another one.
    EXPECT_EQ(fetch(searchUrl(keyword, 2)).body, r.body);
    Options other;
    other.seed = 2;
    FakeMarketplace second(other);
    // Only q and page are sent here, which shows these two parameters are enough for an answer.
    const Reply r2 = fetch(second.baseUrl(kMobileSearch) + "/search?q=" + keyword + "&page=2");
    EXPECT_NE(Json::parse(r2.body)["listItem"][0]["itemNumId"], items[0]["itemNumId"]);
}

TEST_F(Answers, ScriptedSearchPagesAnswerExactlyTheRowsGiven) {
    std::vector<SearchItem> first;
    std::vector<SearchItem> second;
    for (int i = 0; i < 20; ++i) {
        // The rows are built with consecutive 12-digit IDs. In the second page, the second
        // argument is true for even i, and those rows show isP4p as "true" below.
        first.push_back(market.searchItem(std::to_string(600000000000LL + i)));
    }
    for (int i = 0; i < 18; ++i) {
        second.push_back(market.searchItem(std::to_string(610000000000LL + i), i % 2 == 0));
    }
    // A reset member is left out of its row entirely. The other odd values, "TRUE" and an empty
    // count, are served as given and not normalised.
    second[2].isB2c.reset();
    second[3].isP4p = "TRUE";
    second[4].commentCount = "";
    market.setSearchPages("连衣裙", {first, second});
    const std::string keyword = "%E8%BF%9E%E8%A1%A3%E8%A3%99";

    const Json page1 = searchJson(keyword, 1);
    ASSERT_EQ(page1["listItem"].size(), 20u);
    EXPECT_EQ(page1["listItem"][0]["itemNumId"], "600000000000");
    EXPECT_EQ(page1["listItem"][0]["isP4p"], "false");
    // totalPage is the number of scripted pages, written as a string.
    EXPECT_EQ(page1["totalPage"], "2");
    const Json page2 = searchJson(keyword, 2);
    ASSERT_EQ(page2["listItem"].size(), 18u);
    EXPECT_FALSE(page2["listItem"][2].contains("isB2c"));
    EXPECT_EQ(page2["listItem"][3]["isP4p"], "TRUE");
    EXPECT_EQ(page2["listItem"][4]["commentCount"], "");
    EXPECT_EQ(page2["listItem"][0]["isP4p"], "true");
    // Past the scripted pages: a valid answer with no rows.
    const Json page3 = searchJson(keyword, 3);
    EXPECT_TRUE(page3["listItem"].is_array());
    EXPECT_TRUE(page3["listItem"].empty());

    // A raw body replaces the JSON answer. It is sent back byte for byte with the given status.
    SearchPage broken;
    broken.rawBody = "<html><body>系统繁忙</body></html>";
    broken.status = 502;
    market.setSearchPages("broken", {broken});
    const Reply r = fetch(searchUrl("broken", 1));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, *broken.rawBody);
}

// Where the placed items of the moving keyword stand, counted over every result of the first
// 21 pages, by the day of the clock set.
TEST_F(Answers, PlacedResultsOfTheMovingKeywordMoveWithTheDay) {
    const std::string keyword = "%E8%BF%9E%E8%A1%A3%E8%A3%99";  // kMovingKeyword
    struct Place {
        int rank = 0;
        std::string isP4p;
        int seen = 0;
    };
    // Sets the clock, then walks 21 pages of 20 rows. For each ID starting with "6000000" it
    // records the overall rank, counted from 1 as (page - 1) * 20 + index + 1. For example, page
    // 10 at index 6 gives 180 + 6 + 1 = 187, and page 21 at index 1 gives 402, one page past the
    // twentieth.
    auto places = [&](FakeMarketplace::Clock clock) {
        market.setClock(std::move(clock));
        std::map<std::string, Place> found;
        for (int page = 1; page <= 21; ++page) {
            const Json j = searchJson(keyword, page);
            const Json& items = j["listItem"];
            EXPECT_EQ(items.size(), 20u);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const std::string id = items[i]["itemNumId"];
                if (id.rfind("6000000", 0) == 0) {
                    Place& p = found[id];
                    p.rank = (page - 1) * 20 + static_cast<int>(i) + 1;
                    p.isP4p = items[i]["isP4p"];
                    // seen counts every appearance, so a placed item that turned up on two pages
                    // would show 2; each one is expected exactly once.
                    ++p.seen;
                    EXPECT_EQ(items[i]["title"], market.item(id).title);
                }
            }
        }
        return found;
    };
    using namespace std::chrono;
    // The expected ranks of the two moving items for a given date.
    struct Day {
        sys_days date;
        int moving;
        int movingPaid;
    };
    // 2024-05-01 is day 19844 since 1970.
    for (const Day& d : {Day{2024y / 5 / 1, 59, 182}, Day{2024y / 5 / 2, 3, 212}}) {
        SCOPED_TRACE(std::to_string(d.date.time_since_epoch().count()));
        // The clock is fixed at 23:00 on the date.
        const auto found = places([d] { return d.date + hours(23); });
        // Exactly the four placed items turn up among the 420 results.
        ASSERT_EQ(found.size(), 4u);
        const std::pair<const char*, Place> expected[] = {
            {kMovingItemId, {d.moving, "false", 1}},
            {kMovingPaidItemId, {d.movingPaid, "true", 1}},
            {kPageTenItemId, {187, "false", 1}},
            {kBeyondItemId, {402, "true", 1}},
        };
        for (const auto& [id, place] : expected) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(found.contains(id));
            EXPECT_EQ(found.at(id).rank, place.rank);
            EXPECT_EQ(found.at(id).isP4p, place.isP4p);
            EXPECT_EQ(found.at(id).seen, 1);
        }
    }
    // Without a clock the system's decides, as it does under a shifted clock (faketime).
    const auto today = places({});
    EXPECT_EQ(today.at(kMovingItemId).rank,
              places([] { return system_clock::now(); }).at(kMovingItemId).rank);
}

// The answer is JSONP: the callback name from the query wraps the JSON.
TEST_F(Answers, SuggestionsAreJsonpWithStringVolumesAndTagGroups) {
    const Reply generated =
        fetch(url(kSuggest,
                  "/sug?code=utf-8&q=%E6%89%8B%E6%9C%BA&_ksTS=1499418900615_2121"
                  "&callback=jsonp2122&k=1&area=c2c&bucketid=5"));
    ASSERT_EQ(generated.status, 200);
    ASSERT_EQ(generated.body.rfind("jsonp2122(", 0), 0u);
    ASSERT_EQ(generated.body.back(), ')');
    // "jsonp2122(" is 10 characters. Taking size - 11 from there drops that prefix and the closing
    // parenthesis.
    const Json j = Json::parse(generated.body.substr(10, generated.body.size() - 11));
    // A generated answer has at least five pairs. Each pair is a word starting with the keyword
    // and its volume as a string.
    ASSERT_GE(j["result"].size(), 5u);
    for (const auto& pair : j["result"]) {
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(pair[0].get<std::string>().rfind("手机", 0), 0u);
        EXPECT_TRUE(pair[1].is_string());
    }

    // Scripted words are served in the given order. A tag marked true gets "type":"hot", and the
    // tag groups sit under a single magic entry of type "tag_group".
    SuggestAnswer scripted;
    scripted.words = {{"手机壳", "1234"}, {"手机壳女", "567"}};
    scripted.tagGroups = {{{"硅胶", false}, {"卡通", true}}, {{"磨砂", false}}};
    market.setSuggestions("手机壳", scripted);
    const Reply r = fetch(url(kSuggest, "/sug?q=%E6%89%8B%E6%9C%BA%E5%A3%B3&callback=cb"));
    EXPECT_EQ(r.body,
              "cb({\"result\":[[\"手机壳\",\"1234\"],[\"手机壳女\",\"567\"]],\"magic\":[{"
              "\"index\":\"1\",\"type\":\"tag_group\",\"data\":[[{\"title\":\"硅胶\"},{\"title\":"
              "\"卡通\",\"type\":\"hot\"}],[{\"title\":\"磨砂\"}]]}]})");

    // Without magic only result remains. The same scripted words are found even when every letter
    // of the query is escaped, so matching is done on the decoded q.
    scripted.withMagic = false;
    market.setSuggestions("ab", scripted);
    const Reply plain = fetch(url(kSuggest, "/sug?q=%61%62&callback=cb"));
    EXPECT_EQ(plain.body.find("\"magic\":"), std::string::npos);
    EXPECT_NE(plain.body.find("[\"手机壳\",\"1234\"]"), std::string::npos);
}

TEST_F(Answers, TaobaoItemPageLeadsToItsDescriptionAndPictures) {
    Item item = market.item("523456789012");
    item.title = "测试宝贝 纯棉T恤";
    item.mainPictures = 5;
    item.detailPictures = 6;
    // setItem replaces the generated item with this ID, so the page below carries these values.
    market.setItem(item);

    const Reply page = fetch(market.itemPageUrl(item.id, false));
    ASSERT_EQ(page.status, 200);
    // The page must declare GBK and is converted before any marker is looked for.
    const std::string text = fromGbk(page.body);
    EXPECT_NE(text.find("<meta charset=\"gbk\""), std::string::npos);
    EXPECT_EQ(between(text, "<title>", "-淘宝网</title>"), item.title);
    EXPECT_EQ(between(text, "data-title=\"", "\""), item.title);
    EXPECT_EQ(between(text, "userid=", ";"), item.sellerId);

    // Every address ends in a quote and a comma except the last. The appended comma gives the last
    // one the same ending, so all five are cut out.
    const std::string images = between(text, "auctionImages    : [", "]") + ",";
    const auto addresses = allBetween(images, "\"", "\",");
    ASSERT_EQ(addresses.size(), 5u);
    std::set<std::string> formats;
    for (const auto& address : addresses) {
        // The addresses have no scheme, and "https:" is put in front of them as the program does.
        ASSERT_EQ(address.rfind("//", 0), 0u) << address;
        const Reply picture = fetch("https:" + address);
        ASSERT_EQ(picture.status, 200) << address;
        const std::string ext = address.substr(address.rfind('.') + 1);
        EXPECT_EQ(pictureFormat(picture.body), ext);
        EXPECT_FALSE(decode(picture.body).isNull()) << address;
        formats.insert(ext);
    }
    // The five main pictures mix JPEG and PNG.
    EXPECT_EQ(formats, (std::set<std::string>{"jpg", "png"}));

    // descUrl is the http branch of a protocol test in the page's script. That address has no
    // scheme either, and "http:" goes in front.
    const std::string desc =
        between(text, "descUrl          : location.protocol==='http:' ? '", "'");
    ASSERT_FALSE(desc.empty());
    const Reply description = fetch("http:" + desc);
    ASSERT_EQ(description.status, 200);
    const std::string descText = fromGbk(description.body);
    // The description is a script assigning the HTML to desc. The detail pictures are the src
    // attributes inside it.
    EXPECT_EQ(descText.rfind("var desc='", 0), 0u);
    const auto detail = allBetween(descText, "src=\"", "\"");
    ASSERT_EQ(detail.size(), 6u);
    std::set<std::string> detailFormats;
    for (const auto& address : detail) {
        const Reply picture = fetch(address);  // used exactly as found
        ASSERT_EQ(picture.status, 200) << address;
        EXPECT_FALSE(decode(picture.body).isNull()) << address;
        detailFormats.insert(pictureFormat(picture.body));
    }
    // Among the detail pictures a GIF appears as well.
    EXPECT_EQ(detailFormats, (std::set<std::string>{"jpg", "png", "gif"}));
}

TEST_F(Answers, ProductPageItemsKeepTheirShapeWhateverTheSeed) {
    auto pageText = [&](const char* id) {
        return fromGbk(fetch(market.itemPageUrl(id, false)).body);
    };
    // The special item IDs answer with fixed pages: a known number of main pictures, and a title
    // carried unchanged into the data-title attribute.
    const std::string many = pageText(kManyPicturesItemId);
    EXPECT_EQ(allBetween(between(many, "auctionImages    : [", "]") + ",", "\"", "\",").size(),
              static_cast<std::size_t>(kManyPicturesMainCount));
    EXPECT_EQ(between(pageText(kUnsafeTitleItemId), "data-title=\"", "\""), kUnsafeTitle);

    // Pictures named with a query after the extension are served as the extension says.
    const std::string query = pageText(kQueryPicturesItemId);
    auto addresses = allBetween(between(query, "auctionImages    : [", "]") + ",", "\"", "\",");
    for (auto& address : addresses) {
        address = "https:" + address;
    }
    const std::string desc =
        between(query, "descUrl          : location.protocol==='http:' ? '", "'");
    // The detail pictures of the same item are added to the main ones, so both kinds are checked
    // with the query suffix.
    for (const auto& address : allBetween(fromGbk(fetch("http:" + desc).body), "src=\"", "\"")) {
        addresses.push_back(address);
    }
    ASSERT_GT(addresses.size(), 4u);
    for (const auto& address : addresses) {
        // The size is checked first so that the suffix position below cannot fall before the start
        // of the address.
        ASSERT_GE(address.size(), std::string(kPictureQuery).size());
        EXPECT_EQ(address.substr(address.size() - std::string(kPictureQuery).size()),
                  kPictureQuery);
        // The query is cut off before the extension is read, and the content must match that
        // extension.
        const std::string path = address.substr(0, address.find('?'));
        const Reply picture = fetch(address);
        ASSERT_EQ(picture.status, 200) << address;
        EXPECT_EQ(pictureFormat(picture.body), path.substr(path.rfind('.') + 1)) << address;
    }
}

TEST_F(Answers, TmallItemPageCarriesBoothThumbnailsAndIds) {
    Item item = market.item("612345678901");
    item.tmall = true;
    item.title = "天猫测试 羽绒服";
    item.mainPictures = 4;
    item.detailPictures = 2;
    market.setItem(item);

    const Reply page = fetch(market.itemPageUrl(item.id, true));
    ASSERT_EQ(page.status, 200);
    const std::string text = fromGbk(page.body);
    // A Tmall page has no Taobao title suffix. Its title instead ends with the title domain, which
    // defaults to tmall.localhost as in the endpoints file.
    EXPECT_EQ(text.find("-淘宝网</title>"), std::string::npos);
    EXPECT_EQ(between(text, "<title>", "-tmall.localhost天猫</title>"), item.title);
    EXPECT_EQ(between(text, "<img id=\"J_ImgBooth\" alt=\"", "\" src=\""), item.title);
    EXPECT_NE(text.find("\" data-hasZoom=\"700\" />"), std::string::npos);
    EXPECT_EQ(between(text, "\"spuId\":\"", "\""), item.spuId);
    EXPECT_EQ(between(text, "\"userId\":\"", "\""), item.sellerId);

    // Each main picture appears as a thumbnail link: 4 main pictures give 4 thumbnails.
    const auto thumbs = allBetween(text, "<a href=\"#\"><img src=\"", "\"");
    ASSERT_EQ(thumbs.size(), 4u);
    for (const auto& thumb : thumbs) {
        ASSERT_NE(thumb.find("_60x60q90.jpg"), std::string::npos);
        const Reply small = fetch("https:" + thumb);
        // A thumbnail decodes at 60 by 60. The same address without the suffix gives the full
        // picture at 320 by 320.
        EXPECT_EQ(decode(small.body).size(), QSize(60, 60)) << thumb;
        // Without its thumbnail suffix the address gives the full picture in its own format.
        const std::string full = thumb.substr(0, thumb.find("_60x60q90.jpg"));
        const Reply big = fetch("https:" + full);
        EXPECT_EQ(pictureFormat(big.body), full.substr(full.rfind('.') + 1));
        EXPECT_EQ(decode(big.body).size(), QSize(320, 320)) << full;
    }

    // httpsDescUrl has no scheme either. The detail pictures in it carry their scheme and are used
    // exactly as found.
    const std::string desc = between(text, "\"httpsDescUrl\":\"", "\"");
    const Reply description = fetch("https:" + desc);
    const auto detail =
        allBetween(fromGbk(description.body), "<img align=\"absmiddle\" src=\"", "\">");
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_FALSE(decode(fetch(detail[1]).body).isNull());

    // The title domain follows the option, so the program must read it from the endpoints.
    Options options;
    options.tmallTitleDomain = "tmall.test";
    FakeMarketplace other(options);
    EXPECT_NE(other.endpointsFileText().find("tmall_title_domain=tmall.test\n"), std::string::npos);
    const std::string otherText = fromGbk(fetch(other.itemPageUrl("612345678901", true)).body);
    EXPECT_NE(otherText.find("-tmall.test天猫</title>"), std::string::npos);
}

// The offset s counts results at 44 per page. The item placed on page index 1 is therefore found
// at s = 44, and not at s = 0.
TEST_F(Answers, DesktopSearchHoldsTheItemPriceInsideItsBlock) {
    Item item = market.item("587654321098");
    item.title = "桌面搜索 测试款";
    item.priceWap = "88.50";
    item.desktopSearchPage = 1;
    market.setItem(item);
    const std::string q = "%E6%A1%8C%E9%9D%A2%E6%90%9C%E7%B4%A2%20%E6%B5%8B%E8%AF%95%E6%AC%BE";

    // The program's look-up: blocks between "p4pTags" and "}}", the one holding the quoted
    // ID gives "view_price".
    auto priceOnPage = [&](int s) {
        const Reply r = fetch(url(kDesktopSearch, "/search?q=" + q + "&s=" + std::to_string(s)));
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("g_page_config = {"), std::string::npos);
        EXPECT_NE(r.body.find("\\u003d"), std::string::npos);
        EXPECT_NE(r.body.find("\\u0026"), std::string::npos);
        const auto blocks = allBetween(r.body, "p4pTags", "}}");
        // Each page holds 44 item blocks, one per auction.
        EXPECT_EQ(blocks.size(), 44u);
        for (const auto& block : blocks) {
            if (block.find("\"" + item.id + "\"") != std::string::npos) {
                return between(block, "\"view_price\":\"", "\"");
            }
        }
        // An empty price means the item is not on that page.
        return std::string();
    };
    EXPECT_EQ(priceOnPage(0), "");
    EXPECT_EQ(priceOnPage(44), "88.50");
    // The page data is valid JSON once cut out of the script.
    const Reply r = fetch(url(kDesktopSearch, "/search?q=" + q + "&s=44"));
    // The page data runs from "g_page_config = " up to the ";" that ends its line.
    const std::string config = between(r.body, "g_page_config = ", ";\n");
    const Json j = Json::parse(config);
    EXPECT_EQ(j["mods"]["itemlist"]["data"]["auctions"].size(), 44u);
}

// 45 reviews at 20 per page come as 20, 20 and 5, and page 4 is empty. The sum over pages 1 to 3
// must therefore reach 45.
TEST_F(Answers, TaobaoReviewsPageByPageWithPhotosAndEmoji) {
    Item item = market.item("534567890123");
    item.reviewCount = 45;
    market.setItem(item);
    auto reviewsUrl = [&](int page) {
        return url(kTaobaoRate, "/feedRateList.htm?auctionNumId=" + item.id + "&userNumId=" +
                                    item.sellerId + "&currentPageNum=" + std::to_string(page) +
                                    "&pageSize=20&rateType=&orderType=sort_weight&attribute="
                                    "&sku=&hasSku=false&folded=0&ua=098%23E1hv&_ksTS="
                                    "1499418900615_1131&callback=jsonp_tbcrate_reviews_list");
    };
    int reviews = 0;
    int photos = 0;
    bool emoji = false;
    bool parenthesis = false;
    for (int page = 1; page <= 3; ++page) {
        const Reply r = fetch(reviewsUrl(page));
        ASSERT_EQ(r.body.rfind("jsonp_tbcrate_reviews_list(", 0), 0u);
        // Cutting at the next quote leaves "45,", so total is a bare number followed by another
        // member.
        EXPECT_EQ(between(r.body, "\"total\":", "\""), "45,");
        // The JSON runs from the first "(" to the last ")"; review texts may hold ")".
        const std::string json =
            r.body.substr(r.body.find('(') + 1, r.body.rfind(')') - r.body.find('(') - 1);
        // The callback name is 26 characters, and with its two parentheses the wrapper adds 28.
        // Nothing may come before the callback name or after the closing parenthesis.
        EXPECT_EQ(json.size() + 28, r.body.size());
        // Some review text holds ":)", which is why the JSON has to be cut at the last
        // parenthesis.
        parenthesis = parenthesis || json.find(":)") != std::string::npos;
        const Json j = Json::parse(json);
        EXPECT_EQ(j["total"], 45);
        for (const auto& c : j["comments"]) {
            ++reviews;
            emoji = emoji || c["content"].get<std::string>().find("\xF0\x9F") != std::string::npos;
            for (const auto& p : c["photos"]) {
                ++photos;
                // Each photo carries a status of 0 and a numeric receiveId, and its address
                // fetches a decodable picture.
                EXPECT_EQ(p["status"], 0);
                EXPECT_TRUE(p["receiveId"].is_number());
                const Reply picture = fetch("https:" + p["url"].get<std::string>());
                EXPECT_FALSE(decode(picture.body).isNull());
            }
        }
    }
    EXPECT_EQ(reviews, 45);
    EXPECT_GT(photos, 0);
    EXPECT_TRUE(emoji);
    EXPECT_TRUE(parenthesis);
    // Cutting at the first ")" is enough here because an empty page holds no review text.
    EXPECT_TRUE(Json::parse(between(fetch(reviewsUrl(4)).body, "(", ")"))["comments"].empty());
}

TEST_F(Answers, TmallReviewsCarryThePaginatorAndScriptsOverrideIt) {
    Item item = market.item("645678901234");
    item.reviewCount = 41;
    market.setItem(item);
    auto reviewsUrl = [&](const std::string& id, int page) {
        return url(kTmallRate, "/list_detail_rate.htm?itemId=" + id +
                                   "&spuId=1&sellerId=2&order=3"
                                   "&currentPage=" +
                                   std::to_string(page) +
                                   "&append=0&content=1&tagId=&posi=&picture=&ua=1&isg=2&needFold=0"
                                   "&_ksTS=1499418900615_2799&callback=jsonp2800");
    };
    // 41 reviews at 20 per page leave one review on page 3, the last page.
    const Reply r = fetch(reviewsUrl(item.id, 3));
    ASSERT_EQ(r.body.rfind("jsonp2800({\"rateDetail\":{", 0), 0u);
    // lastPage is checked as raw text before its comma, as well as through the parsed JSON.
    EXPECT_EQ(between(r.body, "\"lastPage\":", ","), "3");
    const Json j = Json::parse(between(r.body, "(", ")"));
    EXPECT_EQ(j["rateDetail"]["paginator"]["page"], 3);
    EXPECT_EQ(j["rateDetail"]["paginator"]["items"], 41);
    EXPECT_EQ(j["rateDetail"]["rateList"].size(), 1u);

    // A script: two pages, the first with photos of two formats; a lastPage of 0 as the
    // marketplace sometimes answers.
    const std::string pictures =
        "//" + market.host(kPictures) + ":" + std::to_string(market.port()) + "/imgextra/i1/9/";
    ReviewScript script;
    script.pages.resize(2);
    script.pages[0].reviews = {
        Review{"好看😀", {pictures + "O1CN01r1x9_!!9.jpg", pictures + "O1CN01r2x9_!!9.png"}}};
    script.pages[1].reviews = {Review{"一般", {}}};
    // A scripted lastPage of 0 is served as 0, not replaced by the real page count.
    script.lastPage = 0;
    market.setReviews("699999999999", script);
    const Json first = Json::parse(between(fetch(reviewsUrl("699999999999", 1)).body, "(", ")"));
    EXPECT_EQ(first["rateDetail"]["paginator"]["lastPage"], 0);
    const auto& pics = first["rateDetail"]["rateList"][0]["pics"];
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pictureFormat(fetch("https:" + pics[1].get<std::string>()).body), "png");
    EXPECT_EQ(first["rateDetail"]["rateList"][0]["rateContent"], "好看😀");
}

// The page hands out two cookies: one in a Set-Cookie header and one set by the page's script
// through document.cookie. The post answers with status 1 only when both are sent. Otherwise it
// still answers 200, but with status 0.
TEST_F(Answers, LookupAnswersOnlyWithBothCookiesOfItsPage) {
    const std::string base = market.baseUrl(kLookupService);
    const Reply page = fetch(base + "/credit2");
    ASSERT_EQ(page.status, 200);
    const std::string headerCookie = between(page.headers, "Set-Cookie: ", ";");
    const std::string scriptCookie = between(page.body, "document.cookie = \"", ";");
    ASSERT_EQ(headerCookie.rfind("PHPSESSID=", 0), 0u);
    ASSERT_EQ(scriptCookie.rfind("lk_verify=", 0), 0u);

    Request post;
    post.method = "POST";
    post.body = "account=%E5%BC%A0%E4%B8%89";
    post.headers = {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"};
    const struct {
        const char* name;
        std::string cookie;
        bool answered;
    } cases[] = {
        {"no cookie", "", false},
        {"header cookie only", headerCookie, false},
        {"script cookie only", scriptCookie, false},
        {"a made-up token", headerCookie + "; lk_verify=123", false},
        {"both cookies", headerCookie + "; " + scriptCookie, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request r = post;
        if (!c.cookie.empty()) {
            r.headers.push_back("Cookie: " + c.cookie);
        }
        const Reply reply = fetch(base + "/credit2/index/get", r);
        ASSERT_EQ(reply.status, 200);
        // Escapes only: the body is plain ASCII.
        EXPECT_TRUE(std::all_of(reply.body.begin(), reply.body.end(),
                                [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
        const Json j = Json::parse(reply.body);
        EXPECT_EQ(j["status"], c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(j["account"], "张三");
            EXPECT_NE(reply.body.find("\\u5f20\\u4e09"), std::string::npos);
            for (const char* member :
                 {"vip", "authed", "area", "reg_time", "last_logintime", "seller_total_point",
                  "shop", "buyer_total_point", "week_avg", "buyer_level", "seller_level", "sex",
                  "active_point", "active_level", "buyer_good_rate"}) {
                EXPECT_TRUE(j.contains(member)) << member;
            }
        }
    }

    // The shelf page hands out its own pair, which the shelf post accepts as well.
    const Reply shelfPage = fetch(base + "/shelf/index/init");
    Request shelf = post;
    shelf.body = "pattern=1&wwid=&goodid=556677889900&page=1";
    shelf.headers.push_back("Cookie: " + between(shelfPage.headers, "Set-Cookie: ", ";") + "; " +
                            between(shelfPage.body, "document.cookie = \"", ";"));
    const Json j = Json::parse(fetch(base + "/shelf/index/get", shelf).body);
    const Item item = market.item("556677889900");
    EXPECT_EQ(j["data"][0]["title"], item.title);
    // start is an integer of ten digits.
    EXPECT_EQ(std::to_string(j["data"][0]["start"].get<long long>()).size(), 10u);
    const Reply picture = fetch("https:" + j["data"][0]["img"].get<std::string>());
    EXPECT_FALSE(decode(picture.body).isNull());
    // An empty goodid gives an empty data list rather than an error.
    shelf.body = "pattern=1&wwid=&goodid=&page=1";
    EXPECT_TRUE(Json::parse(fetch(base + "/shelf/index/get", shelf).body)["data"].empty());
}

TEST_F(Answers, PicturesDecodeInEachFormatAndSize) {
    const std::string base = "https://" + market.host(kPictures) + ":" +
                             std::to_string(market.port()) + "/imgextra/i2/2200/";
    const struct {
        std::string name;
        const char* format;
        QSize size;
    } cases[] = {
        {"O1CN01m1x5_!!2200.jpg", "jpg", {320, 320}},
        {"O1CN01m2x5_!!2200.png", "png", {320, 320}},
        {"O1CN01d4x5_!!2200.gif", "gif", {480, 240}},
        {"O1CN01r1v3x5_!!2200.jpg", "jpg", {240, 240}},
        {"O1CN01m2x5_!!2200.png_60x60q90.jpg", "jpg", {60, 60}},
        {"O1CN01m1x5_!!2200.jpg_430x430q90.jpg", "jpg", {430, 430}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = fetch(base + c.name);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(pictureFormat(r.body), c.format);
        const QImage image = decode(r.body);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // A border, a lighter ground and a dark number in the middle: a picture, not a fill.
        const QRgb border = image.pixel(1, 1);
        const QRgb ground = image.pixel(image.width() / 4, image.height() / 4);
        EXPECT_GT(qGray(ground), qGray(border) + 20);
        EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 60);
    }
    // An extension the server does not serve gives 404.
    EXPECT_EQ(fetch(base + "O1CN01m1x5_!!2200.txt").status, 404);
}

}  // namespace
}  // namespace quillet::fake::test
