// Texts of processor classes, checked without Windows: the list's count
// cell and the mask dialog's note of the efficiency cores.
#include "app/core_class_texts.h"

#include <gtest/gtest.h>

#include "app/rule_cells.h"

namespace tarrowin {
namespace {

constexpr CoreClassWords kJapaneseWords{u"高効率", u"高性能"};

TEST(CoreClassTextsTest, CountCellNamesTheClassOfARuleThatHasOne) {
  EXPECT_EQ(CoreCountText(2, CoreClass::kAny, kJapaneseWords), u"2");
  EXPECT_EQ(CoreCountText(2, CoreClass::kEfficiency, kJapaneseWords), u"2 (高効率)");
  EXPECT_EQ(CoreCountText(16, CoreClass::kPerformance, kJapaneseWords), u"16 (高性能)");
  EXPECT_EQ(CoreCountText(0, CoreClass::kAny, kJapaneseWords), u"0");
  EXPECT_EQ(CoreCountText(2147483648u, CoreClass::kEfficiency, {u"E-cores", u"P-cores"}),
            u"2147483648 (E-cores)");
  // Without words the count stands alone.
  EXPECT_EQ(CoreCountText(3, CoreClass::kPerformance, {}), u"3");
  // The row of a disabled rule with a class.
  const LimitRule rule{u"backup.exe", -3, 0, CoreClass::kEfficiency};
  EXPECT_EQ(RuleCellTexts(rule, {u"有効", u"無効"}, kJapaneseWords),
            (std::array<std::u16string, 4>{u"backup.exe", u"3 (高効率)", u"0x00000000", u"無効"}));
}

TEST(CoreClassTextsTest, EfficiencyNoteListsRunsOfBoxNumbers) {
  const std::pair<std::uint32_t, std::u16string> cases[] = {
      {0, u""},
      {0x1, u"高効率コア: CPU 01"},
      {0xF0, u"高効率コア: CPU 05-08"},
      {0x00FF0000, u"高効率コア: CPU 17-24"},
      {0x1F0A, u"高効率コア: CPU 02, 04, 09-13"},
      {0x80000000u, u"高効率コア: CPU 32"},
      {0xC0000003u, u"高効率コア: CPU 01-02, 31-32"},
  };
  for (const auto& [mask, note] : cases) {
    EXPECT_EQ(EfficiencyCoresNote(mask, u"高効率コア"), note) << mask;
  }
  EXPECT_EQ(EfficiencyCoresNote(0xF0, u"Efficiency cores"), u"Efficiency cores: CPU 05-08");
}

}  // namespace
}  // namespace tarrowin
