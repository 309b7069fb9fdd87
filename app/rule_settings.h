// The rules in a settings document: one section per rule, "tarrowin1",
// "tarrowin2", ... in list order, each with the keys "ProcessName",
// "CPUCount" (signed decimal) and "CPUMask" ("0x%08x"), and "CPUClass"
// ("efficiency" or "performance") for a rule that has a class. Portable; the
// settings commands (settings_commands.h) load and save the documents.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/limit_rule.h"
#include "settings/settings_document.h"

namespace tarrowin {

// The value of "CPUClass" for `value`: "efficiency" or "performance"; empty
// for any class, which is written as no key at all.
std::u16string_view CoreClassValue(CoreClass value);
// The class that a "CPUClass" value names, compared case-sensitively; any
// class for every other text.
CoreClass CoreClassOfValue(std::u16string_view value);

// Every section that holds all three keys, in document order and whatever
// its name, gives one rule, clamped with NormalizeRule against
// `systemCPUCount`; other sections are skipped. Counts and masks that are
// not numbers read as 0. "CPUClass" is optional. Names are checked neither
// for emptiness nor for duplicates: a file gives exactly the rules it holds.
std::vector<LimitRule> RulesFromSettings(CSettingsDocument& document, int systemCPUCount);

// Adds the sections of `rules` to `document`, keys in the order
// ProcessName, CPUCount, CPUMask, then CPUClass where a rule has a class:
// rules without one are written exactly as before classes existed.
void RulesToSettings(std::span<const LimitRule> rules, CSettingsDocument& document);

}  // namespace tarrowin
