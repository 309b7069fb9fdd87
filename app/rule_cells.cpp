// Cell texts of the rule list.
#include "app/rule_cells.h"

#include <charconv>
#include <cstdint>

#include "app/normalize_rule.h"

namespace tarrowin {
namespace {

// Widens each char to one UTF-16 unit, which is enough for the ASCII digits that `std::to_chars`
// writes.
std::u16string Ascii(const char* begin, const char* end) { return std::u16string(begin, end); }

}  // namespace

std::u16string MaskText(std::uint32_t mask) {
  char digits[16] = "0x";
  // Base 16 gives lower-case digits with no leading zeros; the buffer has room for eight of them
  // after the two skipped bytes.
  const auto result = std::to_chars(digits + 2, digits + sizeof digits, mask, 16);
  const auto length = result.ptr - (digits + 2);
  std::u16string text = u"0x";
  // Pads to eight digits: mask 0xF0 gives "f0", length 2, so six zeros and "0x000000f0"; mask 0
  // gives "0x00000000".
  text.append(8 - length, u'0');
  text += Ascii(digits + 2, result.ptr);
  return text;
}

std::array<std::u16string, kRuleColumnCount> RuleCellTexts(const LimitRule& rule,
                                                           const RuleStateWords& words,
                                                           const CoreClassWords& classWords) {
  // The state column follows the count's sign alone, so a count of 0 also shows the disabled word.
  return {rule.ProcessName, CoreCountText(CountMagnitude(rule.CPUCount), rule.CPUClass, classWords),
          MaskText(rule.CPUMask),
          std::u16string(rule.CPUCount > 0 ? words.enabled : words.disabled)};
}

}  // namespace tarrowin
