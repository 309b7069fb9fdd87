// The pack search on Windows' own ground: at the root of a drive a missing
// D:\x.ini has exactly one candidate, the drive-relative name D:.pcf (a file
// ".pcf" in the current folder of drive D), holding the entry x.ini; and a
// file that another program holds open without sharing is searched for as a
// missing one is.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "files/file_stream.h"
#include "tests/files/pack_test_support.h"

namespace tarrowin {
namespace {

// Runs the test in `folder` and goes back to where it was.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    before_ = before;
    moved_ = SetCurrentDirectoryW(folder.c_str()) != FALSE;
  }
  ~CurrentFolder() { SetCurrentDirectoryW(before_.c_str()); }
  bool moved() const { return moved_; }

 private:
  std::wstring before_;
  bool moved_ = false;
};

TEST(PackLookupDriveTest, RootFileIsLookedForInTheDriveRelativeArchive) {
  testing_files::TempDir dir;
  const std::wstring folder = dir.dir().wstring();
  ASSERT_GE(folder.size(), 3u);
  ASSERT_EQ(folder[1], L':');
  testing_files::WriteImage(
      testing_files::BuildImage({{"tarrowin-missing.ini", testing_files::ToBytes("root"), 0}}),
      dir.dir() / ".pcf");
  CurrentFolder here(folder);
  ASSERT_TRUE(here.moved());
  const std::u16string missing = {static_cast<char16_t>(folder[0]), u':', u'\\'};
  ASSERT_EQ(
      GetFileAttributesW(
          std::wstring(missing.begin(), missing.end()).append(L"tarrowin-missing.ini").c_str()),
      INVALID_FILE_ATTRIBUTES);

  CFileStream stream;
  ASSERT_TRUE(stream.Open((missing + u"tarrowin-missing.ini").c_str(), kGenericRead, kFileShareRead,
                          kOpenExisting));
  char content[8] = {};
  std::uint32_t got = 0;
  ASSERT_TRUE(stream.Read(content, sizeof content, &got));
  EXPECT_EQ(std::string(content, got), "root");
}

TEST(PackLookupLockedTest, FileHeldWithoutSharingIsLookedForInArchives) {
  testing_files::TempDir dir;
  ASSERT_TRUE(CreateDirectoryW((dir.dir() / L"conf").c_str(), nullptr));
  testing_files::WriteImage(
      testing_files::BuildImage({{"settings.ini", testing_files::ToBytes("packed"), 0}}),
      dir.dir() / L"conf.pcf");
  const auto file = dir.dir() / L"conf" / L"settings.ini";
  testing_files::WriteBytes(file, "on disk");
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CFileStream stream;
  const bool opened =
      stream.Open(file.u16string().c_str(), kGenericRead, kFileShareRead, kOpenExisting) != 0;
  CloseHandle(held);
  ASSERT_TRUE(opened);
  char content[16] = {};
  std::uint32_t got = 0;
  ASSERT_TRUE(stream.Read(content, sizeof content, &got));
  EXPECT_EQ(std::string(content, got), "packed");
}

}  // namespace
}  // namespace tarrowin
