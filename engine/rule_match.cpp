// The match between a rule and a process path.
#include "engine/rule_match.h"

#include <string>

#include "engine/name_pattern.h"

namespace tarrowin {
namespace {

bool PatternFits(std::u16string pattern, const char16_t* path, const char16_t* file_name,
                 IProcessSource& source) {
  std::u16string text = IsPathPattern(pattern) ? path : file_name;
  source.FoldNameCase(pattern);
  source.FoldNameCase(text);
  return MatchNamePattern(pattern, text);
}

}  // namespace

bool RuleAppliesTo(const LimitRule& rule, const char16_t* path, const char16_t* file_name,
                   IProcessSource& source) {
  if (rule.CPUCount <= 0) return false;
  if (IsNamePattern(rule.ProcessName))
    return PatternFits(rule.ProcessName, path, file_name, source);
  const char16_t* name = rule.ProcessName.c_str();
  return source.SameName(path, name) || source.SameName(file_name, name);
}

}  // namespace tarrowin
