// Saves on Windows that replace a file keep it the same file: its
// attributes stay, and a symbolic link to it stays a link. A save whose
// replacement fails, in each way ReplaceFileW documents, reports failure
// only with the old file intact and success only with the new one in place.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/os_file.h"
#include "settings/settings_document.h"
#include "tests/files/fake_replace_file_win32.h"
#include "tests/files/temp_dir.h"

namespace tarrowin {
namespace {

using testing_files::FakeReplaceFile;
using testing_files::FilesIn;
using testing_files::MoveRule;
using testing_files::ReadBytes;
using testing_files::ReplaceOutcome;
using testing_files::WriteBytes;

constexpr char kOld[] = "[old]\r\nk=v\r\n\r\n";
constexpr char kNew[] = "[s]\r\nk=v\r\n\r\n";

// Makes `link` a symbolic link to `target`, a name in the same folder. False
// when none is made: without the privilege, or under Wine, which answers
// the call without making a link.
bool MakeFileLink(const std::filesystem::path& link, const std::wstring& target) {
  const DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), kAllowUnprivileged)) return false;
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class ReplacedFileTest : public testing::Test {
 protected:
  void SetUp() override { doc_.SetString(u"s", u"k", u"v"); }
  int Save(const std::filesystem::path& path) {
    return doc_.SaveFile(path.u16string().c_str(), nullptr, 1);
  }

  testing_files::TempDir dir_;
  CSettingsDocument doc_;
};

TEST_F(ReplacedFileTest, AttributesStay) {
  const std::filesystem::path file = dir_.dir() / "rules.ini";
  WriteBytes(file, kOld);
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), attributes));
  ASSERT_EQ(Save(file), 1);
  EXPECT_EQ(ReadBytes(file), kNew);
  EXPECT_EQ(GetFileAttributesW(file.c_str()) & 0xFF, attributes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.dir()),
                          std::filesystem::directory_iterator()),
            1);
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ReplacedFileTest, LinkStaysAndItsTargetIsWritten) {
  const std::filesystem::path file = dir_.dir() / "rules.ini";
  const std::filesystem::path link = dir_.dir() / "link.ini";
  WriteBytes(file, kOld);
  if (!MakeFileLink(link, L"rules.ini")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(FollowLinks(link.u16string().c_str()), file.u16string());
  ASSERT_EQ(Save(link), 1);
  EXPECT_EQ(ReadBytes(file), kNew);
  // Still a link: writing the file through it shows through it.
  WriteBytes(file, kOld);
  EXPECT_EQ(ReadBytes(link), kOld);
}

struct SaveOutcomeCase {
  const char* name;
  std::vector<ReplaceOutcome> outcomes;
  MoveRule moves;
  int result;
  // The target's content afterwards; empty when it is not there.
  std::string target;
  // The contents of the folder's other files, in name order.
  std::vector<std::string> others;
};

class SaveOutcomeTest : public ReplacedFileTest,
                        public testing::WithParamInterface<SaveOutcomeCase> {};

TEST_P(SaveOutcomeTest, FailsOnlyWithTheOldFileAndSucceedsOnlyWithTheNew) {
  const SaveOutcomeCase& c = GetParam();
  const std::filesystem::path file = dir_.dir() / "rules.ini";
  WriteBytes(file, kOld);
  FakeReplaceFile fake(c.outcomes, c.moves);
  EXPECT_EQ(Save(file), c.result);
  std::map<std::string, std::string> files = FilesIn(dir_.dir());
  EXPECT_EQ(files.count("rules.ini") ? files["rules.ini"] : "", c.target);
  files.erase("rules.ini");
  std::vector<std::string> others;
  for (const auto& [name, content] : files) others.push_back(content);
  EXPECT_EQ(others, c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SaveOutcomeTest,
    testing::Values(
        SaveOutcomeCase{"CannotMoveReplacement",
                        {ReplaceOutcome::kCannotMoveReplacement},
                        MoveRule::kAllSucceed,
                        0,
                        kOld,
                        {}},
        SaveOutcomeCase{"CannotRemoveReplaced",
                        {ReplaceOutcome::kCannotRemoveReplaced},
                        MoveRule::kAllSucceed,
                        0,
                        kOld,
                        {}},
        SaveOutcomeCase{
            "OtherError", {ReplaceOutcome::kOtherError}, MoveRule::kAllSucceed, 0, kOld, {}},
        SaveOutcomeCase{"CannotMoveReplacementForAMoment",
                        {ReplaceOutcome::kCannotMoveReplacement, ReplaceOutcome::kSucceeds},
                        MoveRule::kAllSucceed,
                        1,
                        kNew,
                        {}},
        SaveOutcomeCase{"CannotMoveReplacement2",
                        {ReplaceOutcome::kCannotMoveReplacement2},
                        MoveRule::kAllSucceed,
                        1,
                        kNew,
                        {}},
        SaveOutcomeCase{"CannotMoveReplacement2AndTheNewFileIsHeld",
                        {ReplaceOutcome::kCannotMoveReplacement2},
                        MoveRule::kNewFileHeld,
                        0,
                        kOld,
                        {}},
        // The backup ("rules.ini.old.tmp") sorts before the side file
        // ("rules.ini.save.tmp").
        SaveOutcomeCase{"CannotMoveReplacement2AndNothingMoves",
                        {ReplaceOutcome::kCannotMoveReplacement2},
                        MoveRule::kAllFail,
                        0,
                        "",
                        {kOld, kNew}}),
    [](const testing::TestParamInfo<SaveOutcomeCase>& info) { return info.param.name; });

// A target held open without delete sharing cannot be replaced: the side
// file was written whole, but the old file stays and the side file goes.
TEST_F(ReplacedFileTest, TargetHeldWithoutDeleteSharingStaysAndNoSideFileIsLeft) {
  const std::filesystem::path file = dir_.dir() / "rules.ini";
  WriteBytes(file, kOld);
  {
    const std::filesystem::path probe = dir_.dir() / "probe";
    WriteBytes(probe, "");
    HANDLE held = CreateFileW(probe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    const bool enforced = !DeleteFileW(probe.c_str());
    CloseHandle(held);
    DeleteFileW(probe.c_str());
    if (!enforced) GTEST_SKIP() << "delete sharing is not enforced here";
  }
  HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Save(file), 0);
  CloseHandle(holder);
  EXPECT_EQ(FilesIn(dir_.dir()), (std::map<std::string, std::string>{{"rules.ini", kOld}}));
}

}  // namespace
}  // namespace tarrowin
