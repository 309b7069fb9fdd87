// What the rule list shows: its four columns and the cell texts of one rule.
// Portable, so the texts are checked without Windows; the header texts and
// the state words come from the string table of the interface language.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core_class_texts.h"
#include "app/resource.h"
#include "engine/limit_rule.h"

namespace tarrowin {

struct RuleColumn {
  int header;  // string id of the header text
  bool alignRight;
  int width;  // pixels
};

inline constexpr int kRuleColumnCount = 4;

inline constexpr std::array<RuleColumn, kRuleColumnCount> kRuleColumns{{
    {IDS_COLUMN_PROGRAM, false, 420},
    {IDS_COLUMN_CORES, true, 75},
    {IDS_COLUMN_MASK, true, 70},
    {IDS_COLUMN_STATE, false, 40},
}};

// The words of column 3, in the interface language.
struct RuleStateWords {
  std::u16string_view enabled;   // "有効"
  std::u16string_view disabled;  // "無効"
};

// A processor mask as "0x%08x": eight lower-case hexadecimal digits. The
// list, the rule editor and settings files all show masks this way.
std::u16string MaskText(std::uint32_t mask);

// Column 0: the program; 1: the core count's magnitude in decimal, and the
// class's word from `classWords` for a rule with a class (CoreCountText);
// 2: the mask as "0x%08x"; 3: `words.enabled` when the count is above 0,
// else `words.disabled`.
std::array<std::u16string, kRuleColumnCount> RuleCellTexts(const LimitRule& rule,
                                                           const RuleStateWords& words,
                                                           const CoreClassWords& classWords = {});

}  // namespace tarrowin
