// Rules to settings sections and back.
#include "app/rule_settings.h"

#include <string>

#include "app/normalize_rule.h"
#include "app/rule_cells.h"
#include "settings/number_text.h"

namespace tarrowin {
namespace {

// These key names are what settings files hold, so renaming one makes older files unreadable.
constexpr char16_t kProcessNameKey[] = u"ProcessName";
constexpr char16_t kCPUCountKey[] = u"CPUCount";
constexpr char16_t kCPUMaskKey[] = u"CPUMask";
constexpr char16_t kCPUClassKey[] = u"CPUClass";
// Compared exactly, so "Efficiency" reads as any class.
constexpr std::u16string_view kEfficiencyValue = u"efficiency";
constexpr std::u16string_view kPerformanceValue = u"performance";

// Value buffers in UTF-16 units; longer values are cut.
constexpr int kNameCapacity = 2048;
constexpr int kNumberCapacity = 64;

// Position 3 gives "tarrowin3". The position is cast to a 32-bit count before formatting.
std::u16string SectionName(std::size_t position) {
  char16_t digits[kNumberCapacity];
  FormatInt(static_cast<std::int32_t>(position), digits, kNumberCapacity);
  return u"tarrowin" + std::u16string(digits);
}

}  // namespace

// Any class, and any value outside the three cases, gives an empty view.
std::u16string_view CoreClassValue(CoreClass value) {
  switch (value) {
    case CoreClass::kAny:
      break;
    case CoreClass::kEfficiency:
      return kEfficiencyValue;
    case CoreClass::kPerformance:
      return kPerformanceValue;
  }
  return {};
}

CoreClass CoreClassOfValue(std::u16string_view value) {
  if (value == kEfficiencyValue) return CoreClass::kEfficiency;
  if (value == kPerformanceValue) return CoreClass::kPerformance;
  return CoreClass::kAny;
}

std::vector<LimitRule> RulesFromSettings(CSettingsDocument& document, int systemCPUCount) {
  std::vector<std::u16string> sections;
  document.GetSectionNames(sections);
  std::vector<LimitRule> rules;
  // A name repeated in the document is looked up as its first record, so
  // both of its rules come from there.
  for (const std::u16string& section : sections) {
    char16_t name[kNameCapacity];
    char16_t count[kNumberCapacity];
    char16_t mask[kNumberCapacity];
    // A zero result for any one of the three required keys skips the whole section.
    if (document.GetString(section.c_str(), kProcessNameKey, name, kNameCapacity) == 0 ||
        document.GetString(section.c_str(), kCPUCountKey, count, kNumberCapacity) == 0 ||
        document.GetString(section.c_str(), kCPUMaskKey, mask, kNumberCapacity) == 0) {
      continue;
    }
    // The mask is parsed as a number and then cut to its low 32 bits.
    LimitRule rule{name, ParseInt(count), static_cast<std::uint32_t>(ParseNumber(mask))};
    char16_t core_class[kNumberCapacity];
    // The class is only overwritten when the key is present; otherwise the rule keeps the class it
    // was built with.
    if (document.GetString(section.c_str(), kCPUClassKey, core_class, kNumberCapacity) != 0) {
      rule.CPUClass = CoreClassOfValue(core_class);
    }
    // Clamping happens here, so a hand-edited file cannot give counts beyond `systemCPUCount`.
    NormalizeRule(rule, systemCPUCount);
    rules.push_back(std::move(rule));
  }
  return rules;
}

void RulesToSettings(std::span<const LimitRule> rules, CSettingsDocument& document) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const LimitRule& rule = rules[i];
    // Sections are numbered from 1, so rule 0 is written as "tarrowin1".
    const std::u16string section = SectionName(i + 1);
    char16_t count[kNumberCapacity];
    // Written signed: a disabled rule keeps its negative count.
    FormatInt(rule.CPUCount, count, kNumberCapacity);
    document.SetString(section.c_str(), kProcessNameKey, rule.ProcessName.c_str());
    document.SetString(section.c_str(), kCPUCountKey, count);
    document.SetString(section.c_str(), kCPUMaskKey, MaskText(rule.CPUMask).c_str());
    const std::u16string core_class(CoreClassValue(rule.CPUClass));
    // Any class writes no key, which is what CoreClassOfValue reads back as any class.
    if (!core_class.empty()) document.SetString(section.c_str(), kCPUClassKey, core_class.c_str());
  }
}

}  // namespace tarrowin
