// Wildcard matching of rule names, on texts whose case is already folded.
#include "engine/name_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrowin {
namespace {

TEST(NamePatternTest, PatternsHoldAStarOrAQuestionMark) {
  EXPECT_TRUE(IsNamePattern(u"*.exe"));
  EXPECT_TRUE(IsNamePattern(u"app?.exe"));
  EXPECT_TRUE(IsNamePattern(u"C:\\Games\\*"));
  EXPECT_FALSE(IsNamePattern(u"notepad.exe"));
  EXPECT_FALSE(IsNamePattern(u"C:\\Program Files (x86)\\[tool]\\a+b.exe"));
  EXPECT_FALSE(IsNamePattern(u""));
  EXPECT_TRUE(IsPathPattern(u"C:\\Games\\*"));
  EXPECT_TRUE(IsPathPattern(u"/opt/*"));
  EXPECT_FALSE(IsPathPattern(u"build*.exe"));
}

TEST(NamePatternTest, MatchesStarsQuestionMarksAndSeparators) {
  struct Case {
    std::u16string pattern, text;
    bool fits;
  };
  const Case cases[] = {
      {u"*", u"", true},
      {u"*", u"anything at all", true},
      {u"**", u"a", true},
      {u"?", u"", false},
      {u"?", u"a", true},
      {u"?", u"ab", false},
      {u"", u"", true},
      {u"", u"a", false},
      {u"a*", u"a", true},
      {u"a*", u"ba", false},
      {u"*a", u"bba", true},
      {u"*a", u"ab", false},
      {u"a*b*c", u"axxbyyc", true},
      {u"a*b*c", u"axxcyyb", false},
      // The last star takes more when a later part does not fit yet.
      {u"*ab", u"aab", true},
      {u"*aab", u"aaab", true},
      {u"*a*ab", u"xaxxaab", true},
      {u"a?c", u"abc", true},
      {u"a?c", u"ac", false},
      {u"*?", u"", false},
      {u"*?", u"x", true},
      {u"c:\\*\\tool.exe", u"c:\\a\\b\\tool.exe", true},
      {u"c:\\*\\tool.exe", u"c:\\tool.exe", false},
      // Either separator fits either separator; only in the pattern.
      {u"c:/games/*", u"c:\\games\\x.exe", true},
      {u"c:\\games\\*", u"c:/games/x.exe", true},
      {u"a?b", u"a\\b", true},
      // Exact units: folding letter case is the caller's.
      {u"tool.exe", u"TOOL.exe", false},
      {u"ツール*.exe", u"ツール2.exe", true},
      // `?` is one character also outside the 16-bit range.
      {u"?.exe", u"\U0001F600.exe", true},
      {u"??.exe", u"\U0001F600.exe", false},
      {u"*\U0001F600*", u"a\U0001F600b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchNamePattern(c.pattern, c.text), c.fits)
        << std::string(c.pattern.begin(), c.pattern.end()) << " / "
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(NamePatternTest, ManyStarsStayFast) {
  // Each star retries the rest from every position: a pattern that cannot
  // fit must still be refused in about length x length steps.
  const std::u16string pattern =
      std::u16string(200, u'*') + u"b" + std::u16string(200, u'*') + u"c";
  const std::u16string text(2047, u'a');
  EXPECT_FALSE(MatchNamePattern(pattern, text));
  EXPECT_TRUE(MatchNamePattern(pattern, text + u"bc"));
}

}  // namespace
}  // namespace tarrowin
