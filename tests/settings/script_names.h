// Program names that a save must keep whole: a path of the longest length a
// rule holds and names in scripts that code page 932 lacks (or, for
// Cyrillic, holds), shared by the tests of the writer, the rules in
// settings files and the program.
#pragma once

#include <string>
#include <vector>

namespace tarrowin::testing_settings {

struct ScriptName {
  const char* label;  // for failure messages
  std::u16string name;
  bool fitsCodePage932;
};

// 2047 UTF-16 units: the longest name the rule editor and a load take.
inline std::u16string LongestPath() {
  return u"C:\\" + std::u16string(2047 - 9, u'd') + u"\\a.exe";
}

inline std::vector<ScriptName> NamesInEveryScript() {
  return {
      {"longest path", LongestPath(), true},
      {"Latin with diacritics", u"C:\\Users\\M\u00FCller\\Spiele\\game.exe", false},
      {"Cyrillic", u"C:\\\u0418\u0433\u0440\u044B\\\u0438\u0433\u0440\u0430.exe", true},
      {"Hangul", u"C:\\\uAC8C\uC784\\\uAC8C\uC784 \uD30C\uC77C.exe", false},
      {"simplified Chinese", u"C:\\\u6E38\u620F\\\u8BBE\u7F6E.exe", false},
      {"beyond U+FFFF", u"C:\\x\\\U0001F600 \U0001F600.exe", false},
      // The longest length again, its last character a pair beyond U+FFFF.
      {"longest with a pair", std::u16string(2045, u'p') + u"\U0001F600", false},
  };
}

}  // namespace tarrowin::testing_settings
