// The rule-list dialog in process: its template, the list view's columns
// and cells, deletion, and the enabled state of the edit and delete
// commands.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app/rule_list_dialog.h"
#include "tests/app/dialog_template.h"
#include "tests/app/fake_processes.h"
#include "tests/app/shell_fixture.h"

namespace tarrowin::testing {
namespace {

using RuleListTest = ShellTest;

TEST_F(RuleListTest, TemplateHasItsControlsInDialogUnits) {
  DialogTemplate dialog;
  ASSERT_TRUE(LoadDialogTemplate(IDD_RULE_LIST, dialog));
  EXPECT_EQ(dialog.style, 0x40000040u);  // WS_CHILD | DS_SETFONT, not visible
  EXPECT_EQ(dialog.cx, 366);
  EXPECT_EQ(dialog.cy, 200);
  EXPECT_EQ(dialog.caption, L"");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.font, L"ＭＳ Ｐゴシック");

  constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kButton = kVisibleChild | WS_TABSTOP | BS_PUSHBUTTON;
  ExpectDialogItems(
      dialog,
      {
          {L"Static", -1, L"制限プログラム一覧", 5, 5, 170, 10, kVisibleChild | WS_GROUP | SS_LEFT},
          {L"SysListView32", IDC_RULE_LIST, L"", 5, 20, 355, 140, 0x50818805},
          {L"Button", IDC_LIST_ADD, L"追加(&A)", 10, 165, 80, 25, kButton},
          {L"Button", IDC_LIST_MODIFY, L"修正(&E)", 98, 165, 80, 25, kButton | WS_DISABLED},
          {L"Button", IDC_LIST_DELETE, L"削除(&D)", 186, 165, 80, 25, kButton | WS_DISABLED},
          {L"Button", IDC_LIST_EXIT, L"終了(&X)", 274, 165, 80, 25, kButton},
      });
}

// Compares the dialog's screen rectangle with the main window's client origin mapped to screen
// coordinates; equal left and top mean the dialog is placed at client point (0, 0).
TEST_F(RuleListTest, DialogSitsAtTheTopLeftOfTheClientArea) {
  RECT rect{};
  GetWindowRect(ListDialog(), &rect);
  POINT origin{0, 0};
  ClientToScreen(MainWindow(), &origin);
  EXPECT_EQ(rect.left, origin.x);
  EXPECT_EQ(rect.top, origin.y);
}

// The extended style must equal gridlines plus full-row select exactly, so any other extended bit
// fails the check.
TEST_F(RuleListTest, ListViewHasItsColumnsAndExtendedStyles) {
  EXPECT_EQ(SendMessageW(ListView(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
            LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  struct Column {
    const wchar_t* header;
    int format;
    int width;
  };
  const Column columns[] = {{L"実行ファイル名", LVCFMT_LEFT, 420},
                            {L"CPUコア数", LVCFMT_RIGHT, 75},
                            {L"CPUマスク", LVCFMT_RIGHT, 70},
                            {L"動作", LVCFMT_LEFT, 40}};
  // Reads each of the four columns into a 64-unit buffer; only the justification bits of fmt are
  // compared, so other format flags do not affect the result.
  for (int i = 0; i < 4; ++i) {
    wchar_t text[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(ListView(), LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(text, columns[i].header);
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].format) << i;
    EXPECT_EQ(column.cx, columns[i].width) << i;
  }
  // Asking for column index 4 must fail, which shows the view has no more than the four columns
  // checked above.
  LVCOLUMNW none{};
  none.mask = LVCF_WIDTH;
  EXPECT_FALSE(SendMessageW(ListView(), LVM_GETCOLUMNW, 4, reinterpret_cast<LPARAM>(&none)));
}

// Pairs a rule with the four texts its row must show: name, core count, mask and state word.
struct RowCase {
  LimitRule rule;
  const wchar_t* cells[4];
};

class RuleRowTest : public ShellTest, public ::testing::WithParamInterface<RowCase> {};

// A first rule is added ahead of the parameter, so the checked row is index 1 and the cells are
// shown to land in the new row rather than in row 0.
TEST_P(RuleRowTest, RowShowsTheRule) {
  AddRule({u"first.exe", 1, 0});
  AddRule(GetParam().rule);
  ASSERT_EQ(RowCount(), 2);
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(CellText(1, column), GetParam().cells[column]) << column;
  }
}

// Worked cases: count -3 shows "3" and 無効, count 2 shows 有効, count 0 shows 無効 and count 32 shows
// 有効, so positive counts read 有効; mask 0x0C shows "0x0000000c" and 0xFFFFFFFF shows "0xffffffff",
// eight lowercase hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cells, RuleRowTest,
    ::testing::Values(
        RowCase{{u"notepad.exe", -3, 0}, {L"notepad.exe", L"3", L"0x00000000", L"無効"}},
        RowCase{{u"C:\\Tools\\app.exe", 2, 0x0C},
                {L"C:\\Tools\\app.exe", L"2", L"0x0000000c", L"有効"}},
        RowCase{{u"ゲーム.exe", 0, 0}, {L"ゲーム.exe", L"0", L"0x00000000", L"無効"}},
        RowCase{{u"wide.exe", 32, 0xFFFFFFFF}, {L"wide.exe", L"32", L"0xffffffff", L"有効"}}));

// UpdateRuleRow returns 0 and changes nothing for index 2, one past the two rows, and for -1; for
// index 1 it returns 1 and rewrites only that row, so row 0 keeps a.exe. Count -4 shows "4" with
// 無効, and mask 0x0F shows "0x0000000f".
TEST_F(RuleListTest, UpdateRewritesAnExistingRowOnly) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 2, 0});
  EXPECT_EQ(UpdateRuleRow(ListView(), 2, {u"c.exe", 1, 0}), 0);
  EXPECT_EQ(UpdateRuleRow(ListView(), -1, {u"c.exe", 1, 0}), 0);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(UpdateRuleRow(ListView(), 1, {u"c.exe", -4, 0x0F}), 1);
  EXPECT_EQ(CellText(0, 0), L"a.exe");
  EXPECT_EQ(CellText(1, 0), L"c.exe");
  EXPECT_EQ(CellText(1, 1), L"4");
  EXPECT_EQ(CellText(1, 2), L"0x0000000f");
  EXPECT_EQ(CellText(1, 3), L"無効");
}

// After each of 40 adds, the new row i must lie between the top index and the last fully visible
// row, so every add must scroll the list far enough to show the newest row.
TEST_F(RuleListTest, NewRowsScrollIntoView) {
  for (int i = 0; i < 40; ++i) {
    std::u16string name(u"p00.exe");
    // Digits 1 and 2 of the name come from i / 10 and i % 10; for example, i = 27 gives p27.exe.
    name[1] = static_cast<char16_t>(u'0' + i / 10);
    name[2] = static_cast<char16_t>(u'0' + i % 10);
    AddRule({name, 1, 0});
    const int top = static_cast<int>(SendMessageW(ListView(), LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(ListView(), LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(page, 0);
    EXPECT_LE(top, i);
    EXPECT_LT(i, top + page) << "row " << i << " is below the visible rows";
  }
}

// With no selection the commands stay greyed even after a row is added; they turn on only with the
// first selection.
TEST_F(RuleListTest, StartsEmptyWithEditAndDeleteGreyedUntilARowIsSelected) {
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(Context().MasterRules->empty());
  EXPECT_FALSE(ItemCommandsEnabled());
  AddRule({u"a.exe", 1, 0});
  EXPECT_FALSE(ItemCommandsEnabled());
  SelectRow(0);
  EXPECT_TRUE(ItemCommandsEnabled());
  // Deselecting leaves them enabled.
  LVITEMW item{};
  // The state field is left zero with only LVIS_SELECTED in the mask, which clears item 0's
  // selection; PumpMessages lets the resulting notifications reach the dialog before the check.
  item.stateMask = LVIS_SELECTED;
  SendMessageW(ListView(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
  PumpMessages();
  EXPECT_TRUE(ItemCommandsEnabled());
}

// The menu states must match exactly: 0 when enabled, and precisely MFS_GRAYED | MFS_DISABLED when
// disabled, so no other state bits may remain set.
TEST_F(RuleListTest, EnableItemCommandsSetsMenuStatesExactly) {
  EnableItemCommands(true);
  EXPECT_EQ(MenuState(ID_ITEM_EDIT), 0u);
  EXPECT_EQ(MenuState(ID_ITEM_DELETE), 0u);
  EnableItemCommands(false);
  EXPECT_EQ(MenuState(ID_ITEM_EDIT), static_cast<UINT>(MFS_GRAYED | MFS_DISABLED));
  EXPECT_EQ(MenuState(ID_ITEM_DELETE), static_cast<UINT>(MFS_GRAYED | MFS_DISABLED));
}

// DeleteSelectedRule returns 0 with nothing selected, and the dialog's delete command then removes
// neither the row nor the master rule.
TEST_F(RuleListTest, DeleteWithoutSelectionChangesNothing) {
  AddRule({u"a.exe", 1, 0});
  EXPECT_EQ(DeleteSelectedRule(ListView()), 0);
  SendMessageW(ListDialog(), WM_COMMAND, IDC_LIST_DELETE, 0);
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(Context().MasterRules->size(), 1u);
}

// Deleting the last row empties both the view and MasterRules and greys edit and delete again.
TEST_F(RuleListTest, DeletingTheOnlyRowEmptiesTheListAndGreysTheCommands) {
  AddRule({u"a.exe", 1, 0});
  SelectRow(0);
  ASSERT_TRUE(ItemCommandsEnabled());
  SendMessageW(ListDialog(), WM_COMMAND, IDC_LIST_DELETE, 0);
  EXPECT_EQ(RowCount(), 0);
  EXPECT_TRUE(Context().MasterRules->empty());
  EXPECT_FALSE(ItemCommandsEnabled());
}

// Deleting the middle of three rows leaves a.exe and c.exe in their order in both the view and
// MasterRules, and the commands stay enabled.
TEST_F(RuleListTest, DeletingOneOfSeveralRowsKeepsTheOthersInOrder) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 2, 0});
  AddRule({u"c.exe", -1, 0});
  SelectRow(1);
  // Through the menu bar, as the user would.
  SendMessageW(MainWindow(), WM_COMMAND, ID_ITEM_DELETE, 0);
  // Lets messages produced while the menu command is handled run before the checks.
  PumpMessages();
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(CellText(0, 0), L"a.exe");
  EXPECT_EQ(CellText(1, 0), L"c.exe");
  const std::vector<LimitRule> left = {{u"a.exe", 1, 0}, {u"c.exe", -1, 0}};
  EXPECT_EQ(*Context().MasterRules, left);
  EXPECT_TRUE(ItemCommandsEnabled());
}

// Deleting a row hands the remaining rules to the engine: a pass over one
// process per rule narrows the processes of the rules that are left.
struct DeletionCase {
  const char* name;
  std::vector<LimitRule> rules;
  int deleted;
  // Maps each process id to the mask that the engine's pass is expected to narrow it to; an empty
  // map means nothing is narrowed.
  std::map<ProcessId, std::uint32_t> narrowed;
};

class RuleDeletionTest : public ShellTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(RuleDeletionTest, HandsTheRemainingRulesToTheEngine) {
  const DeletionCase& c = GetParam();
  std::vector<std::u16string> paths;
  for (const LimitRule& rule : c.rules) paths.push_back(u"C:\\apps\\" + rule.ProcessName);
  FakeEngine engine(Context(), paths);
  for (const LimitRule& rule : c.rules) AddRule(rule);
  SelectRow(c.deleted);
  SendMessageW(ListDialog(), WM_COMMAND, IDC_LIST_DELETE, 0);
  EXPECT_EQ(engine.Pass(), c.narrowed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RuleDeletionTest,
    ::testing::Values(DeletionCase{"FirstOfThree",
                                   {{u"a.exe", 1, 0x1}, {u"b.exe", 1, 0x2}, {u"c.exe", 1, 0x4}},
                                   0,
                                   {{1, 0x2}, {2, 0x4}}},
                      DeletionCase{"LastRuleLeavesNothingToDo", {{u"a.exe", 1, 0x1}}, 0, {}}),
    [](const ::testing::TestParamInfo<DeletionCase>& info) {
      // Uses the case's name as the test suffix, such as FirstOfThree.
      return std::string(info.param.name);
    });

// Clearing the view directly, without the delete command, must still grey the commands.
TEST_F(RuleListTest, ClearingTheListGreysTheCommands) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 1, 0});
  SelectRow(0);
  ASSERT_TRUE(ItemCommandsEnabled());
  SendMessageW(ListView(), LVM_DELETEALLITEMS, 0, 0);
  EXPECT_FALSE(ItemCommandsEnabled());
}

// The fixture starts with an empty list, so there is no selection mark, and OpenRuleEditor must
// return 0.
TEST_F(RuleListTest, EditWithoutSelectionMarkOpensNothing) {
  EXPECT_EQ(OpenRuleEditor(ListDialog(), true), 0);
}

}  // namespace
}  // namespace tarrowin::testing
