// What the user interface shows of processor classes, apart from the words
// themselves (which the string table holds in the interface language): the
// list's count cell of a rule with a class, and the mask dialog's note of
// the efficiency cores. Portable, so the texts are checked without Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/limit_rule.h"

namespace tarrowin {

// The words the count cell adds for a class: "高効率" and "高性能".
struct CoreClassWords {
  std::u16string_view efficiency;
  std::u16string_view performance;
};

// The list's count cell: the core count, followed by the class's word in
// parentheses where the rule has a class ("2 (高効率)"); the count alone
// where it has none, or where the word is empty.
std::u16string CoreCountText(std::uint32_t count, CoreClass core_class,
                             const CoreClassWords& words);

// The mask dialog's note of the efficiency cores among its boxes "CPU 01"
// to "CPU 32", by their box numbers in runs, after `heading`:
// "高効率コア: CPU 05-08, 13". Empty when none of the boxes is one.
std::u16string EfficiencyCoresNote(std::uint32_t efficiency, std::u16string_view heading);

}  // namespace tarrowin
