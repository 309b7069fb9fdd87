// Rule names that are patterns: a name holding `*` or `?` (characters that
// Windows file names cannot hold) stands for every program whose name fits
// it. `*` stands for any run of characters, folder separators included, and
// `?` for one character; a pattern with a folder separator is matched
// against the whole path, one without against the file name.
#pragma once

#include <string_view>

namespace tarrowin {

// Whether `name` is a pattern rather than a name to compare as it is.
bool IsNamePattern(std::u16string_view name);

// Whether `pattern` names folders (holds `\` or `/`): it is then matched
// against a process's whole path, else against the file name.
bool IsPathPattern(std::u16string_view pattern);

// Whether all of `text` fits `pattern`. Units are compared exactly (callers
// fold letter case first), except that `\` and `/` in the pattern fit either
// separator. `?` takes a whole surrogate pair, so that it is one character
// for every name. Time is at most proportional to the product of the two
// lengths, and no memory is taken.
bool MatchNamePattern(std::u16string_view pattern, std::u16string_view text);

}  // namespace tarrowin
