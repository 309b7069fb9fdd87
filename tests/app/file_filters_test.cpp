// The file choosers' filter texts, checked without Windows.
#include "app/file_filters.h"

#include <gtest/gtest.h>

#include <string>

namespace tarrowin {
namespace {

// Builds a text with embedded nulls from its pieces.
std::u16string Joined(std::initializer_list<std::u16string_view> pieces) {
  std::u16string text;
  for (std::u16string_view piece : pieces) {
    text.append(piece);
    text += u'\0';
  }
  return text;
}

constexpr char16_t kAllFiles[] = u"すべてのファイル (*.*)";

TEST(FileFiltersTest, SettingsFilesThenAllFiles) {
  EXPECT_EQ(FilterText({u"設定ファイル (*.ini)", kSettingsFilePattern}, kAllFiles),
            Joined({u"設定ファイル (*.ini)", u"*.ini", u"すべてのファイル (*.*)", u"*", u""}));
}

TEST(FileFiltersTest, ProgramsThenAllFiles) {
  EXPECT_EQ(FilterText({u"実行ファイル (*.exe)", kProgramFilePattern}, kAllFiles),
            Joined({u"実行ファイル (*.exe)", u"*.exe", u"すべてのファイル (*.*)", u"*", u""}));
}

TEST(FileFiltersTest, NoKindGivesAllFilesAlone) {
  EXPECT_EQ(FilterText({}, kAllFiles), Joined({u"すべてのファイル (*.*)", u"*", u""}));
  EXPECT_EQ(FilterText({u"", u"*.ini"}, kAllFiles), Joined({u"すべてのファイル (*.*)", u"*", u""}));
}

// The English texts take the same form.
TEST(FileFiltersTest, EnglishDescriptions) {
  EXPECT_EQ(FilterText({u"Settings files (*.ini)", kSettingsFilePattern}, u"All files (*.*)"),
            Joined({u"Settings files (*.ini)", u"*.ini", u"All files (*.*)", u"*", u""}));
}

}  // namespace
}  // namespace tarrowin
