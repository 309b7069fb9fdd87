// Cell texts of the rule list, checked without Windows.
#include "app/rule_cells.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarrowin {
namespace {

// One parameter row: a rule and the four cell texts expected for it, in column order name, core
// count, mask, state.
struct CellCase {
  LimitRule rule;
  std::array<std::u16string, 4> cells;
};

class RuleCellTextsTest : public ::testing::TestWithParam<CellCase> {};

// The first word is the state shown for a positive count; zero and negative counts show the
// second, as the cases below show.
constexpr RuleStateWords kJapaneseWords{u"有効", u"無効"};

TEST_P(RuleCellTextsTest, FormatsNameMagnitudeMaskAndState) {
  EXPECT_EQ(RuleCellTexts(GetParam().rule, kJapaneseWords), GetParam().cells);
}

// A negative count is a disabled rule shown by its magnitude, so -3 gives "3" and the second word;
// zero also shows the second word, and the mask is "0x" plus eight lowercase hex digits, so 0x0C
// reads "0x0000000c".
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleCellTextsTest,
    ::testing::Values(
        CellCase{{u"notepad.exe", -3, 0}, {u"notepad.exe", u"3", u"0x00000000", u"無効"}},
        CellCase{{u"notepad.exe", 2, 0x0C}, {u"notepad.exe", u"2", u"0x0000000c", u"有効"}},
        CellCase{{u"", 0, 0}, {u"", u"0", u"0x00000000", u"無効"}},
        CellCase{{u"C:\\ツール\\a.exe", 1, 0x80000000},
                 {u"C:\\ツール\\a.exe", u"1", u"0x80000000", u"有効"}},
        CellCase{{u"x", INT_MAX, 0xFFFFFFFF}, {u"x", u"2147483647", u"0xffffffff", u"有効"}},
        // The most negative count still shows its exact magnitude.
        CellCase{{u"x", INT_MIN, 0x1}, {u"x", u"2147483648", u"0x00000001", u"無効"}}));

// Index 3 is the state cell; its words come only from the argument, so words in any language pass
// straight through.
TEST(RuleCellTextsTest, StateTakesTheWordsGiven) {
  const RuleStateWords english{u"On", u"Off"};
  EXPECT_EQ(RuleCellTexts({u"a.exe", 2, 0x3}, english)[3], u"On");
  EXPECT_EQ(RuleCellTexts({u"a.exe", -2, 0x3}, english)[3], u"Off");
}

// The header texts are in the string table (checked with the resources).
TEST(RuleColumnsTest, HeadersWidthsAndAlignment) {
  const int headers[] = {IDS_COLUMN_PROGRAM, IDS_COLUMN_CORES, IDS_COLUMN_MASK, IDS_COLUMN_STATE};
  const int widths[] = {420, 75, 70, 40};
  const bool right[] = {false, true, true, false};
  // Walks the four columns in order against the parallel arrays above; of them, only the count and
  // mask columns are right-aligned.
  for (int i = 0; i < kRuleColumnCount; ++i) {
    EXPECT_EQ(kRuleColumns[i].header, headers[i]);
    EXPECT_EQ(kRuleColumns[i].width, widths[i]);
    EXPECT_EQ(kRuleColumns[i].alignRight, right[i]);
  }
}

}  // namespace
}  // namespace tarrowin
