// Wildcard matching of rule names.
#include "engine/name_pattern.h"

namespace tarrowin {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool SameUnit(char16_t pattern, char16_t text) {
  return pattern == text || (IsSeparator(pattern) && IsSeparator(text));
}

}  // namespace

bool IsNamePattern(std::u16string_view name) {
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

bool IsPathPattern(std::u16string_view pattern) {
  return pattern.find_first_of(u"\\/") != std::u16string_view::npos;
}

// The classic greedy match: a `*` first takes nothing, and on a mismatch
// the last `*` takes one unit more and the rest of the pattern is tried
// again from there. Earlier stars never need to take more, since the last
// one can take whatever they would.
bool MatchNamePattern(std::u16string_view pattern, std::u16string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::u16string_view::npos;  // position of the last `*`
  std::size_t resume = 0;                        // where the text after it is tried next
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
      continue;
    }
    if (p < pattern.size() && pattern[p] == u'?') {
      const bool pair =
          t + 1 < text.size() && IsHighSurrogate(text[t]) && IsLowSurrogate(text[t + 1]);
      t += pair ? 2 : 1;
      ++p;
      continue;
    }
    if (p < pattern.size() && SameUnit(pattern[p], text[t])) {
      ++p;
      ++t;
      continue;
    }
    if (star == std::u16string_view::npos) return false;
    p = star + 1;
    t = ++resume;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace tarrowin
