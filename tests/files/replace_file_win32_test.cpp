// Replacing a file when ReplaceFileW fails in each documented way: what
// ReplaceFilePath reports always matches what is on disk, and the old or the
// new content is never lost. Then the same outcomes under an extraction to
// disk, which replaces an existing file the same way.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/os_file.h"
#include "files/pack_archive.h"
#include "tests/files/fake_replace_file_win32.h"
#include "tests/files/pack_test_support.h"
#include "tests/files/temp_dir.h"

namespace tarrowin {
namespace {

namespace fs = std::filesystem;
using testing_files::FakeReplaceFile;
using testing_files::FilesIn;
using testing_files::MoveRule;
using testing_files::ReplaceOutcome;
using testing_files::WriteBytes;

struct OutcomeCase {
  const char* name;
  std::vector<ReplaceOutcome> outcomes;
  MoveRule moves;
  Replacement result;
  // What the folder holds afterwards, by role: "target", "new" (the source's
  // name) and "backup" (any other name).
  std::map<std::string, std::string> left;
};

constexpr char kOld[] = "old content";
constexpr char kNew[] = "new content";

// The folder's files with the target and the source named by role, any
// other file as "backup".
std::map<std::string, std::string> ByRole(const fs::path& dir) {
  std::map<std::string, std::string> roles;
  for (const auto& [name, content] : FilesIn(dir)) {
    const std::string role = name == "rules.ini"   ? "target"
                             : name == "rules.new" ? "new"
                                                   : "backup";
    EXPECT_EQ(roles.count(role), 0u) << "a second " << role << ": " << name;
    roles[role] = content;
  }
  return roles;
}

class ReplaceOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(ReplaceOutcomeTest, ReportsWhatIsOnDiskAndLosesNothing) {
  const OutcomeCase& c = GetParam();
  testing_files::TempDir dir;
  WriteBytes(dir.dir() / "rules.ini", kOld);
  WriteBytes(dir.dir() / "rules.new", kNew);
  FakeReplaceFile fake(c.outcomes, c.moves);
  EXPECT_EQ(ReplaceFilePath(dir.Path(u"rules.new").c_str(), dir.Path(u"rules.ini").c_str()),
            c.result);
  EXPECT_TRUE(fake.alwaysGivenBackup());
  EXPECT_EQ(ByRole(dir.dir()), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReplaceOutcomeTest,
    testing::Values(OutcomeCase{"Succeeds",
                                {ReplaceOutcome::kSucceeds},
                                MoveRule::kAllSucceed,
                                Replacement::kReplaced,
                                {{"target", kNew}}},
                    // A scanner that lets go of the new file after two attempts.
                    OutcomeCase{"CannotMoveReplacementForAMoment",
                                {ReplaceOutcome::kCannotMoveReplacement,
                                 ReplaceOutcome::kCannotMoveReplacement, ReplaceOutcome::kSucceeds},
                                MoveRule::kAllSucceed,
                                Replacement::kReplaced,
                                {{"target", kNew}}},
                    OutcomeCase{"CannotMoveReplacement",
                                {ReplaceOutcome::kCannotMoveReplacement},
                                MoveRule::kAllSucceed,
                                Replacement::kTargetKept,
                                {{"target", kOld}, {"new", kNew}}},
                    OutcomeCase{"CannotRemoveReplaced",
                                {ReplaceOutcome::kCannotRemoveReplaced},
                                MoveRule::kAllSucceed,
                                Replacement::kTargetKept,
                                {{"target", kOld}, {"new", kNew}}},
                    OutcomeCase{"OtherError",
                                {ReplaceOutcome::kOtherError},
                                MoveRule::kAllSucceed,
                                Replacement::kTargetKept,
                                {{"target", kOld}, {"new", kNew}}},
                    // The old file is aside: the new one is moved into place.
                    OutcomeCase{"CannotMoveReplacement2",
                                {ReplaceOutcome::kCannotMoveReplacement2},
                                MoveRule::kAllSucceed,
                                Replacement::kReplaced,
                                {{"target", kNew}}},
                    // ... and when the new one cannot be moved, the old one goes back.
                    OutcomeCase{"CannotMoveReplacement2AndTheNewFileIsHeld",
                                {ReplaceOutcome::kCannotMoveReplacement2},
                                MoveRule::kNewFileHeld,
                                Replacement::kTargetKept,
                                {{"target", kOld}, {"new", kNew}}},
                    // Nothing can be moved: both stay where they are.
                    OutcomeCase{"CannotMoveReplacement2AndNothingMoves",
                                {ReplaceOutcome::kCannotMoveReplacement2},
                                MoveRule::kAllFail,
                                Replacement::kBothKept,
                                {{"backup", kOld}, {"new", kNew}}}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// The backup takes a name that nobody else's file has.
TEST(ReplaceFileTest, FilesAtTheBackupNamesStay) {
  testing_files::TempDir dir;
  WriteBytes(dir.dir() / "rules.ini", kOld);
  WriteBytes(dir.dir() / "rules.new", kNew);
  WriteBytes(dir.dir() / "rules.ini.old.tmp", "someone else's");
  WriteBytes(dir.dir() / "rules.ini.old1.tmp", "someone else's too");
  FakeReplaceFile fake({ReplaceOutcome::kCannotMoveReplacement2}, MoveRule::kNewFileHeld);
  EXPECT_EQ(ReplaceFilePath(dir.Path(u"rules.new").c_str(), dir.Path(u"rules.ini").c_str()),
            Replacement::kTargetKept);
  const std::map<std::string, std::string> expected = {
      {"rules.ini", kOld},
      {"rules.new", kNew},
      {"rules.ini.old.tmp", "someone else's"},
      {"rules.ini.old1.tmp", "someone else's too"}};
  EXPECT_EQ(FilesIn(dir.dir()), expected);
}

// The system's own call, once with nothing in the way: no backup is left.
TEST(ReplaceFileTest, TheSystemCallLeavesOnlyTheNewFile) {
  testing_files::TempDir dir;
  WriteBytes(dir.dir() / "rules.ini", kOld);
  WriteBytes(dir.dir() / "rules.new", kNew);
  EXPECT_EQ(ReplaceFilePath(dir.Path(u"rules.new").c_str(), dir.Path(u"rules.ini").c_str()),
            Replacement::kReplaced);
  EXPECT_EQ(FilesIn(dir.dir()), (std::map<std::string, std::string>{{"rules.ini", kNew}}));
}

// An entry extracted over an existing file, with the replacement failing:
// the file stays as it was (or, when nothing can be moved, beside its name
// with the entry's bytes next to it), and the extraction fails.
TEST(ReplaceFileTest, ExtractionOverAFileKeepsItWhenTheReplacementFails) {
  testing_files::TempDir dir;
  const testing_files::Bytes bytes = testing_files::ToBytes("from the archive");
  testing_files::WriteImage(testing_files::BuildImage({{"top.txt", bytes, 0}}),
                            dir.dir() / "a.pcf");
  const fs::path out = dir.dir() / "out";
  fs::create_directories(out);
  CPackArchive archive;
  ASSERT_TRUE(archive.OpenArchive(dir.Path(u"a.pcf").c_str(), 0));
  archive.SetOutputDirectory(out.u16string());
  WriteBytes(out / "top.txt", "precious");
  {
    FakeReplaceFile fake({ReplaceOutcome::kCannotMoveReplacement});
    EXPECT_FALSE(archive.ExtractToDisk(0));
    EXPECT_EQ(archive.ExtractError(), PackExtractError::kCannotWrite);
    EXPECT_EQ(FilesIn(out), (std::map<std::string, std::string>{{"top.txt", "precious"}}));
  }
  {
    FakeReplaceFile fake({ReplaceOutcome::kCannotMoveReplacement2}, MoveRule::kAllFail);
    EXPECT_FALSE(archive.ExtractToDisk(0));
    const std::map<std::string, std::string> files = FilesIn(out);
    EXPECT_EQ(files.count("top.txt"), 0u);
    std::vector<std::string> contents;
    for (const auto& [name, content] : files) contents.push_back(content);
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"from the archive", "precious"}));
  }
}

}  // namespace
}  // namespace tarrowin
