// The choice between the program's two languages, checked without Windows:
// Japanese in any form gives the Japanese resources, every other interface
// language the English ones.
#include "app/interface_language.h"

#include <gtest/gtest.h>

namespace tarrowin {
namespace {

struct LanguageCase {
  std::uint16_t interfaceLanguage;
  std::uint16_t resources;
};

class ResourceLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ResourceLanguageTest, JapaneseOrEnglish) {
  EXPECT_EQ(ResourceLanguageFor(GetParam().interfaceLanguage), GetParam().resources)
      << std::hex << GetParam().interfaceLanguage;
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ResourceLanguageTest,
    ::testing::Values(LanguageCase{0x0411, kJapaneseLanguage},   // Japanese (Japan)
                      LanguageCase{0x0011, kJapaneseLanguage},   // Japanese, neutral
                      LanguageCase{0x0409, kEnglishLanguage},    // English (United States)
                      LanguageCase{0x0809, kEnglishLanguage},    // English (United Kingdom)
                      LanguageCase{0x0407, kEnglishLanguage},    // German
                      LanguageCase{0x0412, kEnglishLanguage},    // Korean
                      LanguageCase{0x0804, kEnglishLanguage},    // Chinese (simplified)
                      LanguageCase{0x0404, kEnglishLanguage},    // Chinese (traditional)
                      LanguageCase{0x0000, kEnglishLanguage}));  // neutral

}  // namespace
}  // namespace tarrowin
