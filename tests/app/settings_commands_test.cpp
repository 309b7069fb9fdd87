// The settings-file commands through the real menu bar, with the file
// choosers and message boxes driven by the test: the bytes a save writes,
// the rows, master rules and engine rules a load gives, and every message.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "app/settings_commands.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/app/fake_processes.h"
#include "tests/app/modal_driver.h"
#include "tests/app/shell_fixture.h"
#include "tests/files/temp_dir.h"
#include "tests/settings/script_names.h"
#include "tests/settings/settings_fixture.h"

namespace tarrowin::testing {
namespace {

using testing_files::ReadBytes;
using testing_files::TempDir;
using testing_files::WriteBytes;
using testing_settings::NamesInEveryScript;
using testing_settings::ScriptName;
using testing_settings::TwoRulesFile;

// Captions that ModalDriver matches to answer the file choosers and read the message boxes.
constexpr wchar_t kOpenCaption[] = L"設定ファイルを開く";
constexpr wchar_t kSaveCaption[] = L"設定ファイルを保存する";
constexpr wchar_t kDoneCaption[] = L"処理完了";
constexpr wchar_t kErrorCaption[] = L"エラー";

// The two filters the choosers must offer, in this order; selectedFilter 0 is the first.
const std::vector<std::wstring> kSettingsFilters = {L"設定ファイル (*.ini)",
                                                    L"すべてのファイル (*.*)"};

// Holds a file open without sharing, so nobody else can open it.
class ExclusiveLock {
 public:
  // Uses OPEN_EXISTING with share mode 0, so the file must already exist; the EXPECT fails the
  // test when the open fails.
  explicit ExclusiveLock(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  // The destructor closes the handle, which ends the lock when the object leaves scope; copying is
  // deleted so the handle is closed only once.
  ~ExclusiveLock() { CloseHandle(handle_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  HANDLE handle_;
};

class SettingsCommandTest : public ShellTest {
 protected:
  // Derives the processor count from the mask's set bits; for example, 0x3 gives 2.
  void PretendSystem(std::uint32_t mask) {
    Context().SystemMask = mask;
    Context().SystemCPUCount = std::popcount(mask);
  }

  std::filesystem::path File(const wchar_t* name) const { return dir_.dir() / name; }

  // Chooses "設定をファイルに保存する(&S)" and answers the chooser with
  // `path` (cancels for an empty one); then a message box with `caption`
  // is expected unless the chooser was cancelled.
  bool Save(const std::wstring& path, const wchar_t* caption = kDoneCaption) {
    // The default caption expects the success box, and the failure tests pass kErrorCaption
    // instead.
    return Command(ID_SAVE_SETTINGS, kSaveCaption, path, caption);
  }
  bool Open(const std::wstring& path, const wchar_t* caption = kDoneCaption) {
    return Command(ID_OPEN_SETTINGS, kOpenCaption, path, caption);
  }

  // Returns a reference, so it reflects any later change to the master list.
  const std::vector<LimitRule>& Rules() { return *Context().MasterRules; }

  std::vector<std::wstring> Row(int row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < 4; ++column) cells.push_back(CellText(row, column));
    return cells;
  }

  TempDir dir_;
  // Record what the last chooser and message box showed; Command resets both before each command.
  FileChooserSeen chooser_;
  MessageBoxSeen box_;

 private:
  // Answers the chooser with the path, where an empty path cancels, and expects a message box only
  // for a non-empty path because a cancelled chooser shows none. It then sends the command to the
  // main window through the driver and returns the driver's result.
  bool Command(UINT command, const wchar_t* chooserCaption, const std::wstring& path,
               const wchar_t* caption) {
    chooser_ = {};
    box_ = {};
    ModalDriver driver;
    driver.Expect(chooserCaption, AnswerFileChooser(path, &chooser_));
    if (!path.empty()) driver.Expect(caption, ReadMessageBox(box_));
    return driver.Run(MainWindow(), WM_COMMAND, command);
  }
};

// Beyond the bytes, this also checks the chooser's owner, its empty initial name, the filters and
// the first selected filter, and the success box's text, owner and information icon.
TEST_F(SettingsCommandTest, SaveWritesTheRulesByteForByte) {
  AddRule({u"notepad.exe", 1, 0x1});
  AddRule({u"C:\\Program Files\\Tool\\tool.exe", 2, 0x3});
  ASSERT_TRUE(Save(File(L"rules.ini")));
  EXPECT_EQ(ReadBytes(File(L"rules.ini")), TwoRulesFile());

  EXPECT_EQ(chooser_.owner, MainWindow());
  EXPECT_EQ(chooser_.initialName, L"");
  EXPECT_EQ(chooser_.filters, kSettingsFilters);
  EXPECT_EQ(chooser_.selectedFilter, 0);
  EXPECT_EQ(box_.text, L"保存が完了しました。");
  EXPECT_EQ(box_.owner, MainWindow());
  EXPECT_TRUE(box_.informationIcon);
}

// The Japanese path is written in code page 932 without a byte-order mark or quotes, and the
// negative count keeps its sign.
TEST_F(SettingsCommandTest, SaveWritesJapaneseInCodePage932AndRulesAsHeld) {
  AddRule({u"C:\\ゲーム\\ゲーム.exe", -2, 0});
  AddRule({u"b.exe", 4, 0xF});
  ASSERT_TRUE(Save(File(L"rules.ini")));
  EXPECT_EQ(ReadBytes(File(L"rules.ini")),
            "[tarrowin1]\r\n"
            "ProcessName=C:\\\x83\x51\x81\x5b\x83\x80\\\x83\x51\x81\x5b\x83\x80.exe\r\n"
            "CPUCount=-2\r\n"
            "CPUMask=0x00000000\r\n"
            "\r\n"
            "[tarrowin2]\r\n"
            "ProcessName=b.exe\r\n"
            "CPUCount=4\r\n"
            "CPUMask=0x0000000f\r\n"
            "\r\n");
}

// With no rules, the save still creates the file, leaves it empty and reports success.
TEST_F(SettingsCommandTest, SavingNoRulesWritesAnEmptyFileAndSucceeds) {
  ASSERT_TRUE(Save(File(L"rules.ini")));
  EXPECT_TRUE(std::filesystem::exists(File(L"rules.ini")));
  EXPECT_EQ(ReadBytes(File(L"rules.ini")), "");
  EXPECT_EQ(box_.text, L"保存が完了しました。");
}

// No extension is added and an existing file is replaced without a
// question.
TEST_F(SettingsCommandTest, SaveUsesTheNameAsTypedAndReplacesWithoutAsking) {
  // Both saves go to "rules" with no extension; no rules.ini appears, and the second save replaces
  // the first file's content with both rules.
  AddRule({u"a.exe", 1, 0});
  ASSERT_TRUE(Save(File(L"rules")));
  AddRule({u"b.exe", 1, 0});
  ASSERT_TRUE(Save(File(L"rules")));
  EXPECT_FALSE(std::filesystem::exists(File(L"rules.ini")));
  EXPECT_EQ(ReadBytes(File(L"rules")),
            "[tarrowin1]\r\nProcessName=a.exe\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n"
            "[tarrowin2]\r\nProcessName=b.exe\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n");
}

TEST_F(SettingsCommandTest, SaveThatCannotWriteSaysSoAndKeepsTheFile) {
  WriteBytes(File(L"rules.ini"), "old");
  AddRule({u"a.exe", 1, 0});
  {
    // The lock is held only for this block, so the check below can read the file after the failed
    // save.
    ExclusiveLock lock(File(L"rules.ini"));
    ASSERT_TRUE(Save(File(L"rules.ini"), kErrorCaption));
  }
  EXPECT_EQ(box_.text, L"保存に失敗しました。");
  EXPECT_EQ(box_.owner, MainWindow());
  EXPECT_TRUE(box_.errorIcon);
  EXPECT_EQ(ReadBytes(File(L"rules.ini")), "old");
}

// An empty path cancels each chooser: no file appears, no box is shown, and the rule and row are
// untouched.
TEST_F(SettingsCommandTest, CancelledChoosersDoNothingAndSayNothing) {
  AddRule({u"a.exe", 1, 0});
  ASSERT_TRUE(Save(L""));
  ASSERT_TRUE(Open(L""));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.dir()));
  EXPECT_EQ(Rules(), std::vector<LimitRule>({{u"a.exe", 1, 0}}));
  EXPECT_EQ(RowCount(), 1);
}

TEST_F(SettingsCommandTest, OpenReplacesRowsMasterRulesAndEngineRules) {
  // Two processors, four fake processes and two old rules; the partial section lacks CPUMask, and
  // tool.exe's count 64 with mask 0x3 must be clamped.
  PretendSystem(0x3);
  FakeEngine engine(Context(), {u"C:\\Windows\\notepad.exe", u"C:\\ゲーム\\game.exe",
                                u"C:\\t\\tool.exe", u"C:\\old\\old.exe"});
  AddRule({u"old.exe", 1, 0x8});
  AddRule({u"older.exe", 1, 0});
  SelectRow(0);
  // Sets the long cycle before loading, so the final menu check shows that the load leaves it
  // checked.
  SendMessageW(MainWindow(), WM_COMMAND, ID_CYCLE_LONG, 0);
  WriteBytes(File(L"rules.ini"),
             "[tarrowin1]\r\nProcessName=notepad.exe\r\nCPUCount=1\r\nCPUMask=0x00000001\r\n\r\n"
             "[tarrowin2]\r\nProcessName=\"C:\\\x83\x51\x81\x5b\x83\x80\\game.exe\"\r\n"
             "CPUCount=-2\r\nCPUMask=0x00000000\r\n\r\n"
             "[partial]\r\nProcessName=skipped.exe\r\nCPUCount=1\r\n\r\n"
             "[free name]\r\nProcessName=tool.exe\r\nCPUCount=64\r\nCPUMask=0x3\r\n\r\n");
  ASSERT_TRUE(Open(File(L"rules.ini")));

  EXPECT_EQ(box_.text, L"読み込みが完了しました。");
  EXPECT_EQ(box_.owner, MainWindow());
  EXPECT_TRUE(box_.informationIcon);
  EXPECT_EQ(chooser_.owner, MainWindow());
  EXPECT_EQ(chooser_.filters, kSettingsFilters);
  EXPECT_EQ(chooser_.selectedFilter, 0);

  // Three rules: the partial section is skipped, and tool.exe becomes count 2 with mask 0 on two
  // processors.
  const std::vector<LimitRule> loaded = {
      {u"notepad.exe", 1, 0x1}, {u"C:\\ゲーム\\game.exe", -2, 0}, {u"tool.exe", 2, 0}};
  EXPECT_EQ(Rules(), loaded);
  ASSERT_EQ(RowCount(), 3);
  EXPECT_EQ(Row(0), std::vector<std::wstring>({L"notepad.exe", L"1", L"0x00000001", L"有効"}));
  EXPECT_EQ(Row(1),
            std::vector<std::wstring>({L"C:\\ゲーム\\game.exe", L"2", L"0x00000000", L"無効"}));
  EXPECT_EQ(Row(2), std::vector<std::wstring>({L"tool.exe", L"2", L"0x00000000", L"有効"}));
  // The list was cleared: nothing is selected to edit or delete.
  EXPECT_FALSE(ItemCommandsEnabled());

  // Only processes 0 and 2 are narrowed: notepad.exe to its mask 0x1, and tool.exe to some two-bit
  // mask because its rule has count 2 and no mask. The game's negative count narrows nothing, and
  // old.exe has no rule left.
  const auto narrowed = engine.Pass();
  ASSERT_EQ(narrowed.size(), 2u);
  EXPECT_EQ(narrowed.at(0), 0x1u);
  EXPECT_EQ(std::popcount(narrowed.at(2)), 2);

  // The check cycle is not part of a settings file.
  EXPECT_EQ(MenuState(ID_CYCLE_LONG), static_cast<UINT>(MFS_CHECKED));
}

// A file that cannot be opened, and one that opens but whose content cannot
// be read (too large for memory): both are a failed load, not an empty file.
enum class Unreadable { kHeldWithoutSharing, kTooLarge };

struct UnreadableCase {
  const char* name;
  Unreadable how;
};

class UnreadableOpenTest : public SettingsCommandTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// The file holds valid rules, so only the lock or the size can make the open fail.
TEST_P(UnreadableOpenTest, OpenThatCannotReadSaysSoAndChangesNothing) {
  FakeEngine engine(Context(), {u"C:\\old\\old.exe"});
  AddRule({u"old.exe", 1, 0x1});
  WriteBytes(File(L"rules.ini"), TwoRulesFile());
  if (GetParam().how == Unreadable::kHeldWithoutSharing) {
    ExclusiveLock lock(File(L"rules.ini"));
    ASSERT_TRUE(Open(File(L"rules.ini"), kErrorCaption));
  } else {
    // Extends the file to 2^32 bytes, 4 GiB, so its content cannot be read into memory.
    std::filesystem::resize_file(File(L"rules.ini"), std::uintmax_t{1} << 32);
    ASSERT_TRUE(Open(File(L"rules.ini"), kErrorCaption));
  }
  EXPECT_EQ(box_.text, L"読み込みに失敗しました。");
  EXPECT_EQ(box_.owner, MainWindow());
  EXPECT_TRUE(box_.errorIcon);
  // After the failure, the old rule, its row and the engine's narrowing of process 0 to 0x1 all
  // remain.
  EXPECT_EQ(Rules(), std::vector<LimitRule>({{u"old.exe", 1, 0x1}}));
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(engine.Pass(), (std::map<ProcessId, std::uint32_t>{{0, 0x1}}));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableOpenTest,
                         ::testing::Values(UnreadableCase{"HeldWithoutSharing",
                                                          Unreadable::kHeldWithoutSharing},
                                           UnreadableCase{"TooLarge", Unreadable::kTooLarge}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info) {
                           return std::string(info.param.name);
                         });

// The one section lacks two keys and the extra line is no key, so the load succeeds with zero
// rules and replaces the old rule, its row and its engine rule with nothing.
TEST_F(SettingsCommandTest, OpenWithoutACompleteSectionEmptiesTheRulesAndSaysDone) {
  FakeEngine engine(Context(), {u"C:\\old\\old.exe"});
  AddRule({u"old.exe", 1, 0x1});
  WriteBytes(File(L"rules.ini"), "[a]\r\nProcessName=x.exe\r\n// nothing else\r\n");
  ASSERT_TRUE(Open(File(L"rules.ini")));
  EXPECT_EQ(box_.text, L"読み込みが完了しました。");
  EXPECT_TRUE(Rules().empty());
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(engine.Pass().empty());
}

// Three rules are saved, one is deleted, and the file is opened again; all three come back in
// their original order.
TEST_F(SettingsCommandTest, WhatIsSavedOpensAgain) {
  const std::vector<LimitRule> rules = {{u"notepad.exe", 1, 0x1},
                                        {u"C:\\Program Files\\ツール\\tool.exe", -2, 0x3},
                                        {u"x.exe", 0, 0}};
  for (const LimitRule& rule : rules) AddRule(rule);
  ASSERT_TRUE(Save(File(L"rules.ini")));
  SelectRow(0);
  SendMessageW(ListDialog(), WM_COMMAND, IDC_LIST_DELETE, 0);
  ASSERT_EQ(Rules().size(), 2u);
  ASSERT_TRUE(Open(File(L"rules.ini")));
  EXPECT_EQ(Rules(), rules);
  EXPECT_EQ(RowCount(), 3);
}

// Names in any script and of the longest length are saved whole (as UTF-8
// behind a byte-order mark where code page 932 lacks a character) and open
// again as they were.
TEST_F(SettingsCommandTest, EveryNameIsSavedWholeAndOpensAgain) {
  // All names go into one file, and the test expects the file to start with a byte-order mark.
  std::vector<LimitRule> rules;
  for (const ScriptName& name : NamesInEveryScript()) rules.push_back({name.name, 1, 0});
  for (const LimitRule& rule : rules) AddRule(rule);
  ASSERT_TRUE(Save(File(L"rules.ini")));
  EXPECT_EQ(box_.text, L"保存が完了しました。");
  EXPECT_TRUE(ReadBytes(File(L"rules.ini")).starts_with("\xEF\xBB\xBF"));

  // Clears the view and the master list directly, so what follows comes only from the file.
  SendMessageW(ListView(), LVM_DELETEALLITEMS, 0, 0);
  Context().MasterRules->clear();
  ASSERT_TRUE(Open(File(L"rules.ini")));
  EXPECT_EQ(box_.text, L"読み込みが完了しました。");
  EXPECT_EQ(Rules(), rules);
  ASSERT_EQ(RowCount(), static_cast<int>(rules.size()));
  for (int row = 0; row < RowCount(); ++row) {
    // ProcessName holds UTF-16 char16_t units and wchar_t is 16-bit UTF-16 on Windows, so the cast
    // lets the cells be compared unit for unit.
    EXPECT_EQ(CellText(row, 0), reinterpret_cast<const wchar_t*>(rules[row].ProcessName.c_str()))
        << row;
  }
}

// A name no encoding can carry (a lone surrogate) is not written as
// something else: the save fails and the file keeps its content.
TEST_F(SettingsCommandTest, NameWithALoneSurrogateFailsTheSaveAndKeepsTheFile) {
  // The hangul name requires UTF-8, and the second name holds a lone high surrogate; the save must
  // report failure and leave "old" in the file.
  WriteBytes(File(L"rules.ini"), "old");
  AddRule({u"\uAC8C\uC784.exe", 1, 0});
  AddRule({u"a\xD83D.exe", 1, 0});
  ASSERT_TRUE(Save(File(L"rules.ini"), kErrorCaption));
  EXPECT_EQ(box_.text, L"保存に失敗しました。");
  EXPECT_TRUE(box_.errorIcon);
  EXPECT_EQ(ReadBytes(File(L"rules.ini")), "old");
}

}  // namespace
}  // namespace tarrowin::testing
