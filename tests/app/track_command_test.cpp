// `quillet track` as a process, as a timer runs it: its usage errors, a history it cannot open,
// and a watch list checked against the fake marketplace on loopback with its exit codes and
// output formats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "marketplace.h"
#include "run_program.h"
#include "search_items.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::runProgram;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class TrackCommand : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillet-track-cli-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        history = folder / "history.sqlite3";
        ::setenv("QUILLET_HISTORY", history.c_str(), 1);
        market->setClock(
            [this] { return std::chrono::system_clock::from_time_t(marketNow.load()); });
    }
    void TearDown() override {
        ::unsetenv("QUILLET_HISTORY");
        fs::remove_all(folder);
    }
    Outcome track(std::vector<std::string> words) {
        words.insert(words.begin(), "track");
        return runProgram(words);
    }

    test::Marketplace market;
    // Read by the marketplace's threads while the test moves it.
    std::atomic<std::time_t> marketNow{std::time(nullptr)};
    fs::path folder;
    fs::path history;
};

TEST_F(TrackCommand, UsageErrorsExitTwoAndTouchNoHistory) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"add", "连衣裙"},
        {"add", "", "600000000101"},
        {"add", "连衣裙", "6000-0101"},
        {"add", "连衣裙", "600000000101", "--json"},
        {"list", "--bogus"},
        {"list", "extra"},
        {"run", "--paid"},
        {"history", "--csv", "--json"},
        {"history", "--since", "2026-02-30"},
        {"history", "连衣裙"},
        {"rivals", "连衣裙"},
        {"rivals", "连衣裙", "600000000101", "--since", "2026-01-01"},
        {"rivals", "连衣裙", "600000000101", "--date", "2026-02-30"},
        {"rivals", "连衣裙", "600000000101", "--csv", "--json"},
        {"list", "--date", "2026-01-01"},
    };
    for (const auto& words : cases) {
        const Outcome run = track(words);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(words) << run.err;
        EXPECT_THAT(run.err, StartsWith("quillet track: "));
        EXPECT_THAT(run.err, HasSubstr("Usage: quillet track add"));
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(history));
}

TEST_F(TrackCommand, AHistoryItCannotOpenExitsThreeAndStaysAsItWas) {
    const std::string text = "not a database, a seller's notes\n";
    std::ofstream(history, std::ios::binary) << text;
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"list"}, {"add", "连衣裙", "600000000101"}, {"run"}, {"history", "--csv"}}) {
        const Outcome run = track(words);
        EXPECT_EQ(run.status, 3) << words[0];
        EXPECT_THAT(run.err, StartsWith("quillet track: 历史数据库无法打开："));
    }
    std::ifstream in(history, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), text);
}

TEST_F(TrackCommand, AddRunListAndHistory) {
    EXPECT_EQ(track({"add", "连衣裙", "600000000110"}).status, 0);
    EXPECT_EQ(track({"add", "连衣裙", "600000000102", "--paid"}).status, 0);
    EXPECT_EQ(track({"add", "连衣裙", "600000000999"}).status, 0);  // beyond the first 200
    const Outcome again = track({"add", "连衣裙", "600000000110"});
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.out, StartsWith("已在跟踪："));

    const Outcome run = track({"run", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto checks = nlohmann::json::parse(run.out);
    ASSERT_EQ(checks.size(), 3u);
    std::map<std::string, nlohmann::json> byId;
    for (const auto& c : checks) {
        byId[c["item_id"].get<std::string>() + c["kind"].get<std::string>()] = c;
    }
    EXPECT_EQ(byId["600000000110organic"]["outcome"], "found");
    EXPECT_EQ(byId["600000000110organic"]["rank"], 187);
    EXPECT_EQ(byId["600000000110organic"]["page"], 10);
    EXPECT_EQ(byId["600000000110organic"]["position"], 7);
    const int day = static_cast<int>(marketNow / 86400);
    EXPECT_EQ(byId["600000000102paid"]["rank"], 2 + 30 * (day % 13));
    EXPECT_EQ(byId["600000000999organic"]["outcome"], "not_found");
    EXPECT_TRUE(byId["600000000999organic"]["rank"].is_null());

    const Outcome list = track({"list", "--json"});
    ASSERT_EQ(list.status, 0);
    const auto entries = nlohmann::json::parse(list.out);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["item_id"], "600000000110");  // in the order they were added
    EXPECT_EQ(entries[0]["best_rank"], 187);
    EXPECT_EQ(entries[0]["change"], "新");
    EXPECT_TRUE(entries[2]["best_rank"].is_null());

    const Outcome csv = track({"history", "连衣裙", "600000000110", "--csv"});
    ASSERT_EQ(csv.status, 0);
    EXPECT_THAT(csv.out, StartsWith("keyword,item_id,kind,checked_at,outcome,rank,page,position,"
                                    "pages_read,pages_failed,title,price,sales\r\n连衣裙,"
                                    "600000000110,organic,"));
    EXPECT_THAT(csv.out, HasSubstr(",found,187,10,7,10,0,"));
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2);

    const Outcome all = track({"history", "--json", "--since", "2000-01-01"});
    EXPECT_EQ(nlohmann::json::parse(all.out).size(), 3u);
    EXPECT_EQ(
        nlohmann::json::parse(track({"history", "--json", "--since", "2999-01-01"}).out).size(),
        0u);

    EXPECT_EQ(track({"remove", "连衣裙", "600000000999"}).status, 0);
    EXPECT_EQ(nlohmann::json::parse(track({"list", "--json"}).out).size(), 2u);
}

// The results kept with the day's newest check, each with its move since the check before, the
// item's own row last; nothing for a day without a check.
TEST_F(TrackCommand, RivalsListTheDaysNewestCheckAgainstTheOneBefore) {
    const fake::SearchItem target = test::SearchItemFor("888");
    EXPECT_EQ(track({"add", "对手", "888"}).status, 0);
    Outcome none = track({"rivals", "对手", "888"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "");

    market->setSearchPages("对手", {test::SearchPageOf("a", 20, &target, 4)});
    ASSERT_EQ(track({"run"}).status, 0);
    // a5 moves to the top, a4 comes back in place of the item, n1 is new.
    fake::SearchPage moved = test::SearchPageOf("a", 20, &target, 2);
    moved.items[0] = test::SearchItemFor("a5");
    moved.items[4] = test::SearchItemFor("n1");
    market->setSearchPages("对手", {moved});
    ASSERT_EQ(track({"run"}).status, 0);

    const Outcome text = track({"rivals", "对手", "888"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "1\ta5\t标题a5\t店铺a5\t59.00\t1a5\t↑4\n"
              "3\ta3\t标题a3\t店铺a3\t59.00\t1a3\t—\n"
              "4\ta4\t标题a4\t店铺a4\t59.00\t1a4\t新进\n"
              "5\tn1\t标题n1\t店铺n1\t59.00\t1n1\t新进\n"
              "6\ta6\t标题a6\t店铺a6\t59.00\t1a6\t—\n"
              "7\ta7\t标题a7\t店铺a7\t59.00\t1a7\t—\n"
              "8\ta8\t标题a8\t店铺a8\t59.00\t1a8\t—\n"
              "9\ta9\t标题a9\t店铺a9\t59.00\t1a9\t—\n"
              "10\ta10\t标题a10\t店铺a10\t59.00\t1a10\t—\n"
              "2\t888\t标题888\t店铺888\t59.00\t1888\t本商品\n");

    const Outcome json = track({"rivals", "对手", "888", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], nlohmann::json::parse(R"({"rank":1,"item_id":"a5","title":"标题a5",)"
                                             R"("shop":"店铺a5","price":"59.00","sales":"1a5",)"
                                             R"("change":"↑4"})"));
    EXPECT_EQ(rows[9]["change"], "本商品");

    const Outcome csv = track({"rivals", "对手", "888", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_THAT(csv.out, StartsWith("rank,item_id,title,shop,price,sales,change\r\n"
                                    "1,a5,标题a5,店铺a5,59.00,1a5,↑4\r\n"));
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 11);

    // The paid kind of the pair was never checked, nor was the day before.
    EXPECT_EQ(track({"rivals", "对手", "888", "--paid"}).out, "");
    EXPECT_EQ(track({"rivals", "对手", "888", "--date", "2000-01-01"}).out, "");
}

// A history that opens and then fails a write is not reported as one that cannot be opened.
TEST_F(TrackCommand, AFailureAfterTheOpenIsToldAsSuch) {
    ASSERT_EQ(track({"list"}).status, 0);  // makes the history
    // A trigger that refuses every new watch, put in by Debian's own SQLite binding.
    const fs::path script = folder / "refuse.py";
    std::ofstream(script) << "import sqlite3, sys\n"
                             "db = sqlite3.connect(sys.argv[1])\n"
                             "db.execute(\"CREATE TRIGGER refuse BEFORE INSERT ON watches \"\n"
                             "           \"BEGIN SELECT RAISE(ABORT, 'refused'); END\")\n"
                             "db.commit()\n";
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + history.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Outcome add = track({"add", "连衣裙", "600000000101"});
    EXPECT_EQ(add.status, 3);
    EXPECT_THAT(add.err, StartsWith("quillet track: 历史数据库出错："));
    EXPECT_THAT(add.err, HasSubstr("refused"));
}

// A title is network text: in the CSV it is quoted as the export quotes it, and kept from being
// run as a formula by a spreadsheet that opens the file.
TEST_F(TrackCommand, TheHistoryCsvKeepsAFormulaTitleAsText) {
    fake::SearchItem item = market->searchItem("600000000101");
    item.title = "=HYPERLINK(\"http://x.localhost\",\"点\")";
    market->setSearchPages("公式", std::vector<std::vector<fake::SearchItem>>{{item}});
    EXPECT_EQ(track({"add", "公式", "600000000101"}).status, 0);
    const Outcome run = track({"run"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome csv = track({"history", "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_THAT(csv.out, StartsWith("keyword,item_id,"));  // no byte-order mark on a stream
    EXPECT_THAT(csv.out, HasSubstr(",found,1,1,1,1,0,\"'=HYPERLINK(\"\"http://x.localhost\"\","
                                   "\"\"点\"\")\","));
}

// A timer's run goes out as the window's requests do: with the session the window saved, through
// the marketplace's login wall.
TEST_F(TrackCommand, ARunCarriesTheSavedSessionThroughTheLoginWall) {
    const fs::path data = folder / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    market->setRequireLogin(true);
    EXPECT_EQ(track({"add", "连衣裙", "600000000101"}).status, 0);

    const Outcome walled = track({"run"});
    EXPECT_EQ(walled.status, 1) << walled.err;
    EXPECT_THAT(walled.out, HasSubstr("\t失败\t"));  // the wall answers the first page

    fs::create_directories(data / "quillet" / "session");
    {
        std::ofstream copy(data / "quillet" / "session" / "cookies.txt");
        copy << "# Netscape HTTP Cookie File\n"
                ".taobao.localhost\tTRUE\t/\tFALSE\t0\tunb\t2202705471366\n"
                ".taobao.localhost\tTRUE\t/\tFALSE\t0\t_nk_\t%5Cu6D4B%5Cu8BD5\n";
    }
    const Outcome run = track({"run"});
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(market->requests("mobile_search").back().header("Cookie"),
                HasSubstr("unb=2202705471366"));
}

TEST_F(TrackCommand, AFailingPageMakesTheRunExitOne) {
    EXPECT_EQ(track({"add", "连衣裙", "600000000999"}).status, 0);
    fake::Fault fault;
    fault.kind = fake::Fault::Kind::Status500;
    fault.page = 3;
    market->setFault("mobile_search", fault);
    const Outcome run = track({"run"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.out, HasSubstr("连衣裙\t600000000999\t综合排名\t不完整\t"));
}

TEST_F(TrackCommand, DaysMovedFromOutsideTheProcessMoveTheRanksAndTheChange) {
    // faketime moves the program's clock; the marketplace moves its own to the same days.
    ::setenv("TZ", "UTC", 1);
    // libfaketime comes before the sanitizer's runtime in the library list of a sanitized build.
    ::setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:verify_asan_link_order=0", 1);
    EXPECT_EQ(track({"add", "连衣裙", "600000000101"}).status, 0);
    const std::time_t first = 1796032800;  // 2026-11-30 10:00:00 UTC
    std::vector<int> ranks;
    for (std::time_t day : {first, first + 86400}) {
        marketNow = day;
        std::tm utc{};
        gmtime_r(&day, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
        const Outcome run =
            test::runProgramUnder({QUILLET_FAKETIME, stamp}, {"track", "run", "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto checks = nlohmann::json::parse(run.out);
        ASSERT_EQ(checks.size(), 1u);
        // The faked clock runs on from the given second while the program starts.
        std::string minute(stamp, 16);
        minute[10] = 'T';
        EXPECT_EQ(checks[0]["checked_at"].get<std::string>().substr(0, 16), minute);
        ranks.push_back(checks[0]["rank"].get<int>());
        EXPECT_EQ(ranks.back(), 3 + 7 * static_cast<int>((day / 86400) % 9));
    }
    const Outcome list = test::runProgramUnder({QUILLET_FAKETIME, "2026-12-01 12:00:00"},
                                               {"track", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto entry = nlohmann::json::parse(list.out).at(0);
    const int fell = ranks[0] - ranks[1];
    EXPECT_EQ(entry["change"], fell > 0   ? "↑" + std::to_string(fell)
                               : fell < 0 ? "↓" + std::to_string(-fell)
                                          : "—");
    EXPECT_EQ(entry["best_rank"], std::min(ranks[0], ranks[1]));
    ::unsetenv("TZ");
}

}  // namespace
}  // namespace quillet
