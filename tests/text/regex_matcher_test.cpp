/*
 * Checks RegexMatcher, which compiles a pattern and runs it over a subject in one execute call. It
 * keeps the results for matchCount, matchText, subMatch, pattern and replace. Matches and groups
 * are numbered from 1, and an index out of range reads as an empty string. Matching is global by
 * default, as the two matches of (a) in "a a" show. execute returns false for a pattern that does
 * not compile or a run that hits the match limit, and that clears earlier results.
 */
#include "text/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

const std::string kQuote = "#\xE5\xBC\x95\xE5\x8F\xB7";  // "#引号"

TEST(RegexMatcher, ItemIdFromAddress) {
    RegexMatcher re;
    ASSERT_TRUE(re.execute("id=[1-9][0-9]{10,}",
                           "https://item.example/item.htm?id=12345678901&spm=a&xid=99"));
    // A match needs eleven or more digits after a non-zero first digit. id=12345678901 qualifies,
    // while the id=99 inside xid=99 has two digits, so there is one match.
    EXPECT_EQ(re.matchCount(), 1);
    EXPECT_EQ(re.matchText(1), "id=12345678901");
    EXPECT_EQ(re.subMatchCount(), 0);
}

TEST(RegexMatcher, QuoteMarker) {
    const std::string list = "\"//img/a.jpg\",\"//img/b.jpg\",\"//img/c.jpg\",";
    RegexMatcher re;
    // The sixth argument turns the marker into a double quote before compiling, as pattern()
    // shows. With it, each of the three quoted paths matches.
    ASSERT_TRUE(re.execute(kQuote + "(.*?)" + kQuote + ",", list, false, true, true, true));
    ASSERT_EQ(re.matchCount(), 3);
    EXPECT_EQ(re.subMatch(1, 1), "//img/a.jpg");
    EXPECT_EQ(re.subMatch(3, 1), "//img/c.jpg");
    EXPECT_EQ(re.pattern(), "\"(.*?)\",");
    // Without that argument the marker stays literal and nothing matches, yet execute still
    // returns true, because true means the pattern ran.
    ASSERT_TRUE(re.execute(kQuote + "(.*?)" + kQuote + ",", list));
    EXPECT_EQ(re.matchCount(), 0);
    EXPECT_EQ(re.matchText(1), "");
}

TEST(RegexMatcher, OptionsAndScriptSemantics) {
    struct Case {
        const char* what;
        std::string pattern, subject;
        bool caseSensitive, multiline, global;
        long long count;
        std::string first;
    };
    // Each case gives case sensitivity, multiline and global explicitly, then the count and the
    // first match. Trace: x* over "ab" matches empty at offsets 0, 1 and 2, so three matches. In
    // (x)?\1y the unset group's back reference matches empty, so "y" matches. Subjects are split
    // into adjacent literals where a hex escape is followed by a hex-digit character, because C++
    // would otherwise read that character into the escape.
    const Case cases[] = {
        {"case ignored by default", "abc", "xABCx", false, true, true, 1, "ABC"},
        {"case kept when asked", "abc", "xABCx", true, true, true, 0, ""},
        {"non-ASCII case folding", "\xC3\xA4", "\xC3\x84", false, true, true, 1, "\xC3\x84"},
        {"dot stops at LF", "a.b", "a\nb", false, true, true, 0, ""},
        {"dot stops at CR", "a.b", "a\rb", false, true, true, 0, ""},
        {"dot stops at U+2028", "a.b",
         "a\xE2\x80\xA8"
         "b",
         false, true, true, 0, ""},
        {"dot stops at U+2029", "a.b",
         "a\xE2\x80\xA9"
         "b",
         false, true, true, 0, ""},
        {"dot takes a whole character", "a.b",
         "a\xE4\xB8\xAD"
         "b",
         false, true, true, 1,
         "a\xE4\xB8\xAD"
         "b"},
        {"dot takes a vertical tab", "a.b", "a\vb", false, true, true, 1, "a\vb"},
        {"global keeps all", "\\d+", "1 22 333", false, true, true, 3, "1"},
        {"first only", "\\d+", "1 22 333", false, true, false, 1, "1"},
        {"multiline anchors", "^b$", "a\nb\nc", false, true, true, 1, "b"},
        {"single-line anchors", "^b$", "a\nb\nc", false, false, true, 0, ""},
        {"$ only at the very end", "a$", "a\n", false, false, true, 0, ""},
        {"\\w is ASCII", "\\w+",
         "\xE4\xB8\xAD"
         "ab_9",
         false, true, true, 1, "ab_9"},
        {"\\d is ASCII", "\\d", "\xEF\xBC\x91", false, true, true, 0, ""},
        {"\\s takes U+3000", "a\\sb",
         "a\xE3\x80\x80"
         "b",
         false, true, true, 1,
         "a\xE3\x80\x80"
         "b"},
        {"\\s in a class", "[\\s,]+", "x \xC2\xA0,y", false, true, true, 1, " \xC2\xA0,"},
        {"\\S skips U+3000", "\\S+",
         "\xE3\x80\x80"
         "ab",
         false, true, true, 1, "ab"},
        {"\\v is a vertical tab", "\\v", "\n\v", false, true, true, 1, "\v"},
        {"identity escape", "\\h", "h", false, true, true, 1, "h"},
        {"empty class", "a[]", "a", false, true, true, 0, ""},
        {"any-character class", "a[^]b", "a\nb", false, true, true, 1, "a\nb"},
        {"unset back reference", "(x)?\\1y", "y", false, true, true, 1, "y"},
        {"empty matches advance", "x*", "ab", false, true, true, 3, ""},
        {"meta charset", "<meta.+?charset=[^\\w]?([-\\w]+)",
         "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", false, true, true,
         1, "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk"},
    };
    for (const Case& c : cases) {
        RegexMatcher re;
        // A fresh matcher is used for each case, so no case sees another's results.
        ASSERT_TRUE(re.execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global))
            << c.what;
        EXPECT_EQ(re.matchCount(), c.count) << c.what;
        EXPECT_EQ(re.matchText(1), c.first) << c.what;
    }
}

// Where the anchors match, shown by marking every (empty) match with "|". CR, LF, U+2028 and
// U+2029 each end a line, so a CR LF holds a line start and a line end between its two halves.
TEST(RegexMatcher, AnchorsAtEveryLineTerminator) {
    const std::string ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
    struct Case {
        const char* what;
        std::string pattern, subject;
        bool multiline;
        long long count;
        std::string marked;
    };
    // For line starts, the seven marks fall before a, between CR and LF, after LF, after U+2028,
    // after U+2029, after the lone CR and after the last LF.
    const Case cases[] = {
        {"line starts", "^", "a\r\nb" + ls + "c" + ps + "d\re\nf", true, 7,
         "|a\r|\n|b" + ls + "|c" + ps + "|d\r|e\n|f"},
        {"line ends", "$", "a\r\nb" + ls + "c" + ps + "d\re\nf", true, 7,
         "a|\r|\nb|" + ls + "c|" + ps + "d|\re|\nf|"},
        {"empty lines of CR LF pairs", "^$", "a\r\n\r\nb", true, 3, "a\r|\n|\r|\nb"},
        {"a whole line between U+2028 and U+2029", "^b$", "a" + ls + "b" + ps + "c", true, 1,
         "a" + ls + "|" + ps + "c"},
        {"single-line anchors ignore terminators", "^|$", "a\r\nb" + ls + "c", false, 2,
         "|a\r\nb" + ls + "c|"},
        {"escaped and class anchors stay literal", "\\^[$^]", "x^$\n^^", true, 2, "x|\n|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegexMatcher re;
        ASSERT_TRUE(re.execute(c.pattern, c.subject, false, c.multiline));
        EXPECT_EQ(re.matchCount(), c.count);
        // Replacing every empty match with | inserts a mark at each match position and copies
        // everything else.
        EXPECT_EQ(re.replace("|"), c.marked);
    }
}

TEST(RegexMatcher, GroupsAndIndexes) {
    RegexMatcher re;
    ASSERT_TRUE(re.execute("<img id=\"J_ImgBooth\" alt=\"(.*?)\" src=\"(.*?)\" (x)?",
                           "<img id=\"J_ImgBooth\" alt=\"\xE6\xA0\x87\xE9\xA2\x98\" "
                           "src=\"//img/1.jpg\" />"));
    ASSERT_EQ(re.matchCount(), 1);
    EXPECT_EQ(re.subMatchCount(), 3);
    EXPECT_EQ(re.subMatch(1, 1), "\xE6\xA0\x87\xE9\xA2\x98");
    EXPECT_EQ(re.subMatch(1, 2), "//img/1.jpg");
    EXPECT_EQ(re.subMatch(1, 3), "");  // took no part
    // Group 0 is out of range like any other, not the whole match.
    for (auto [match, group] : {std::pair{0LL, 1LL}, {2, 1}, {1, 4}, {1, -1}, {-5, 0}, {1, 0}}) {
        EXPECT_EQ(re.subMatch(match, group), "") << match << "," << group;
    }
    EXPECT_EQ(re.matchText(0), "");
    EXPECT_EQ(re.matchText(2), "");
}

TEST(RegexMatcher, InvalidPatternsAndRepeatedRuns) {
    RegexMatcher re;
    EXPECT_EQ(re.pattern(), "");
    ASSERT_TRUE(re.execute("(a)", "a a"));
    EXPECT_EQ(re.matchCount(), 2);
    // Each failure also wipes the two matches of the previous run.
    for (const char* bad : {"(unclosed", "a{2,1}", "[z-a]", "x\\", "*a"}) {
        EXPECT_FALSE(re.execute(bad, "anything")) << bad;
        EXPECT_EQ(re.matchCount(), 0) << bad;
        EXPECT_EQ(re.subMatchCount(), 0) << bad;
        EXPECT_EQ(re.replace("x"), "") << bad;
    }
    // A subject that is not valid UTF-8 still matches around the bad bytes.
    ASSERT_TRUE(re.execute("b+",
                           "a\xFF"
                           "bb\xC3"));
    EXPECT_EQ(re.matchText(1), "bb");
}

TEST(RegexMatcher, Replace) {
    RegexMatcher re;
    ASSERT_TRUE(re.execute("(\\w)(\\d)?=", "a1=b=c"));
    // Trace: a1= gives $1 a and $2 1. b= leaves $2 unset, so it is empty. $$ gives $. $3 names no
    // group and the last $ has nothing after it, so both stay literal, and the unmatched c is
    // copied.
    EXPECT_EQ(re.replace("[$1|$2|$&|$$|$3|$]"), "[a|1|a1=|$|$3|$][b||b=|$|$3|$]c");
    ASSERT_TRUE(re.execute("b", "abc", false, true, false));
    // There is one non-global match of b. $` is the text before it (a), and $' is the text after
    // it (c).
    EXPECT_EQ(re.replace("<$`|$'>"), "a<a|c>c");
    ASSERT_TRUE(re.execute("x", "abc"));
    // With no match, the subject comes back unchanged.
    EXPECT_EQ(re.replace("y"), "abc");
    // Two-digit group numbers only where that group exists.
    ASSERT_TRUE(re.execute("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk"));
    // $11 and $10 are groups k and j. Group 12 does not exist, so $12 reads as $1 (a) followed by
    // 2.
    EXPECT_EQ(re.replace("$11$10$12"), "kja2");
}

TEST(RegexMatcher, PathologicalInputFailsCleanly) {
    // Nested quantifiers over a long near-miss: the match limit ends it.
    RegexMatcher re;
    std::string subject(5000, 'a');
    subject += "!";
    // The subject is 5001 characters ending in !, so ^(a+)+$ can never match. execute reports
    // false and leaves no results, just as for a pattern that does not compile.
    EXPECT_FALSE(re.execute("^(a+)+$", subject, false, false));
    EXPECT_EQ(re.matchCount(), 0);
}

}  // namespace
}  // namespace quillet
