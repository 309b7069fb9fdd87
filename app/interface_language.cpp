// The choice between the program's two languages.
#include "app/interface_language.h"

namespace tarrowin {

std::uint16_t ResourceLanguageFor(std::uint16_t interfaceLanguage) {
  constexpr std::uint16_t kPrimaryMask = 0x3FF;
  return (interfaceLanguage & kPrimaryMask) == (kJapaneseLanguage & kPrimaryMask)
             ? kJapaneseLanguage
             : kEnglishLanguage;
}

}  // namespace tarrowin
