// Which of the program's two languages a Windows interface language gets:
// Japanese for Japanese, English for every other. Language ids as Windows
// writes them (LANGID: the primary language in the low ten bits, the
// sublanguage above). Portable, so the choice is checked without Windows.
#pragma once

#include <cstdint>

namespace tarrowin {

inline constexpr std::uint16_t kJapaneseLanguage = 0x0411;  // LANG_JAPANESE, SUBLANG_DEFAULT
inline constexpr std::uint16_t kEnglishLanguage = 0x0409;   // LANG_ENGLISH, SUBLANG_ENGLISH_US

// kJapaneseLanguage for Japanese in any form, else kEnglishLanguage.
std::uint16_t ResourceLanguageFor(std::uint16_t interfaceLanguage);

}  // namespace tarrowin
