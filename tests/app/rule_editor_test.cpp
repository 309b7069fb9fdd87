// The rule editor and the mask dialog in process: their templates, the
// fields for adding and editing, what accepting stores (row, master rules,
// engine), the two refusals, the mask dialog's boxes and results, the
// browse button, and how each dialog closes. The modal dialogs are driven
// by a ModalDriver on the test's own thread.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "app/rule_editor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/mask_dialog.h"
#include "app/resource.h"
#include "tests/app/dialog_template.h"
#include "tests/app/fake_processes.h"
#include "tests/app/modal_driver.h"
#include "tests/app/shell_fixture.h"

namespace tarrowin::testing {
namespace {

// Captions the driver's steps wait for; the editor's own caption is what tells an adding editor
// from an editing one.
constexpr wchar_t kAddCaption[] = L"CPU制限プログラムの追加";
constexpr wchar_t kEditCaption[] = L"CPU制限プログラムの編集";
constexpr wchar_t kMaskCaption[] = L"制限CPUマスクの設定";
constexpr wchar_t kBrowseCaption[] = L"制限するプログラムファイルを選択する";
constexpr wchar_t kErrorCaption[] = L"エラー";

// A snapshot of what the editor shows; the defaulted equality lets a whole snapshot be checked in
// one EXPECT_EQ.
struct EditorFields {
  std::wstring caption, accept, name, count, mask;
  bool enabled = false;
  bool operator==(const EditorFields&) const = default;
};

// Found by gtest through argument lookup, so a failed comparison of two snapshots prints their
// fields instead of raw bytes.
void PrintTo(const EditorFields& f, std::ostream* out) {
  *out << ::testing::PrintToString(f.caption) << " " << ::testing::PrintToString(f.accept) << " "
       << ::testing::PrintToString(f.name) << " count " << ::testing::PrintToString(f.count)
       << " mask " << ::testing::PrintToString(f.mask) << (f.enabled ? " enabled" : " disabled");
}

// Values are listed in the order the fields are declared: caption, accept button text, name,
// count, mask, then the checkbox.
EditorFields ReadEditor(HWND editor) {
  return {WindowText(editor),
          ItemText(editor, IDC_ACCEPT),
          ItemText(editor, IDC_PROGRAM_NAME),
          ItemText(editor, IDC_CORE_COUNT),
          ItemText(editor, IDC_CPU_MASK),
          IsDlgButtonChecked(editor, IDC_LIMIT_ENABLED) == BST_CHECKED};
}

// The mask field is left untouched because it is read-only in the template; only the mask dialog's
// result can change it.
void FillEditor(HWND editor, const std::wstring& name, const std::wstring& count, bool enabled) {
  SetDlgItemTextW(editor, IDC_PROGRAM_NAME, name.c_str());
  SetDlgItemTextW(editor, IDC_CORE_COUNT, count.c_str());
  CheckDlgButton(editor, IDC_LIMIT_ENABLED, enabled ? BST_CHECKED : BST_UNCHECKED);
}

// An editor step that fills the fields and presses a button.
ModalDriver::Action FillAndClick(std::wstring name, std::wstring count, bool enabled, int button) {
  // Captures by value because the action runs later, inside the modal loop, after this function's
  // arguments are gone.
  return [=](HWND editor) {
    FillEditor(editor, name, count, enabled);
    Click(editor, button);
  };
}

ModalDriver::Action Press(int button) {
  return [button](HWND dialog) { Click(dialog, button); };
}

// Bit i stands for box "CPU i+1".
struct Boxes {
  std::uint32_t enabled = 0;
  std::uint32_t ticked = 0;
};

// Reads all 32 boxes, the disabled ones too, so a box for a processor the system lacks shows up as
// a cleared enabled bit.
Boxes ReadBoxes(HWND maskDialog) {
  Boxes boxes;
  for (int bit = 0; bit < 32; ++bit) {
    HWND box = GetDlgItem(maskDialog, IDC_CPU_FIRST + bit);
    if (IsWindowEnabled(box)) boxes.enabled |= 1u << bit;
    // Only BST_CHECKED counts as ticked.
    if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) boxes.ticked |= 1u << bit;
  }
  return boxes;
}

// Sets every box, clearing those outside `mask`; for example 0x5 ticks CPU 01 and CPU 03 and
// unticks the other 30.
void TickBoxes(HWND maskDialog, std::uint32_t mask) {
  for (int bit = 0; bit < 32; ++bit) {
    CheckDlgButton(maskDialog, IDC_CPU_FIRST + bit,
                   (mask >> bit & 1u) ? BST_CHECKED : BST_UNCHECKED);
  }
}

// The running test executable's full path, a file that exists for the file chooser to return; a
// longer path is cut at MAX_PATH.
std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

class RuleEditorTest : public ShellTest {
 protected:
  // The user interface takes the machine to have the processors of `mask`.
  void PretendSystem(std::uint32_t mask) {
    // The count is derived from the mask so the two always agree: 0xFF gives 8, 0x5 gives 2.
    Context().SystemMask = mask;
    Context().SystemCPUCount = std::popcount(mask);
  }

  // Opens the editor as the rule list does, and returns its result.
  INT_PTR OpenEditor(int index) {
    // The index goes in as the init parameter: -1 opens for adding, a row index for editing; the
    // tests show 1 back when a rule was stored, else 0.
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_RULE_EDIT), MainWindow(),
                           RuleEditDlgProc, index);
  }

  // Opens the mask dialog as the editor does, and returns the mask it gives.
  std::uint32_t OpenMaskDialog(std::uint32_t initial) {
    // The initial mask travels as the init parameter and the end code comes back as the chosen
    // mask, cut back to 32 bits so bit 31 survives.
    return static_cast<std::uint32_t>(DialogBoxParamW(GetModuleHandleW(nullptr),
                                                      MAKEINTRESOURCEW(IDD_CPU_MASK), MainWindow(),
                                                      MaskDlgProc, static_cast<LPARAM>(initial)));
  }

  // Presses the rule list's add button with the driver's steps.
  bool PressAdd(ModalDriver& driver) { return driver.Run(ListDialog(), WM_COMMAND, IDC_LIST_ADD); }
  // The row is selected first because the modify command edits the row at the selection.
  bool PressModify(ModalDriver& driver, int row) {
    SelectRow(row);
    return driver.Run(ListDialog(), WM_COMMAND, IDC_LIST_MODIFY);
  }

  // The master rule list the editor writes into; the list view rows mirror it.
  const std::vector<LimitRule>& Rules() { return *Context().MasterRules; }
};

// The template's caption and accept text are empty; the editor fills them at run time as adding or
// editing, as the later tests read them.
TEST_F(RuleEditorTest, EditorTemplateHoldsItsControlsInDialogUnits) {
  DialogTemplate dialog;
  ASSERT_TRUE(LoadDialogTemplate(IDD_RULE_EDIT, dialog));
  EXPECT_EQ(dialog.style, 0x80C800C0u);
  EXPECT_EQ(dialog.cx, 280);
  EXPECT_EQ(dialog.cy, 120);
  EXPECT_EQ(dialog.caption, L"");
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.font, L"ＭＳ Ｐゴシック");

  // Style sets shared by the expected items below, so each item adds only its own flags.
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
  ExpectDialogItems(
      dialog,
      {
          {L"Static", -1, L"CPUコア数制限対象のプログラム名", 5, 5, 140, 10, kChild | SS_LEFT},
          {L"Edit", IDC_PROGRAM_NAME, L"", 5, 20, 230, 12, kEdit},
          {L"Button", IDC_BROWSE, L"参照(&R)", 240, 19, 30, 14, kButton},
          {L"Static", -1, L"制限対象プロセスで実行するCPUのコア数", 15, 40, 130, 10,
           kChild | SS_RIGHT},
          {L"Edit", IDC_CORE_COUNT, L"", 150, 38, 50, 12, kEdit | ES_NUMBER | ES_RIGHT},
          {L"Static", -1, L"個", 205, 40, 10, 10, kChild | SS_LEFT},
          {L"Static", -1, L"制限対象プロセスのCPUマスク", 15, 60, 130, 10, kChild | SS_RIGHT},
          {L"Edit", IDC_CPU_MASK, L"", 150, 58, 50, 12, kEdit | ES_READONLY | ES_RIGHT},
          {L"Button", IDC_SET_MASK, L"設定(&S)", 205, 57, 40, 14, kButton},
          {L"Button", IDC_LIMIT_ENABLED, L"CPUコア数制限を有効にする(&L)", 130, 75, 120, 10,
           kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
          {L"Button", IDC_ACCEPT, L"", 90, 90, 80, 20, kButton},
          {L"Button", IDC_CANCEL, L"キャンセル(&C)", 180, 90, 80, 20, kButton},
      });
}

// The boxes lie in four columns of eight, CPU 01 to CPU 32.
TEST_F(RuleEditorTest, MaskTemplateHoldsAGridOf32ProcessorBoxes) {
  DialogTemplate dialog;
  ASSERT_TRUE(LoadDialogTemplate(IDD_CPU_MASK, dialog));
  EXPECT_EQ(dialog.style, 0x80C800C0u);
  EXPECT_EQ(dialog.cx, 185);
  EXPECT_EQ(dialog.cy, 160);
  EXPECT_EQ(dialog.caption, kMaskCaption);
  EXPECT_EQ(dialog.pointSize, 9);
  EXPECT_EQ(dialog.font, L"ＭＳ Ｐゴシック");

  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
  std::vector<ExpectedItem> expected = {
      {L"Static", -1, L"CPUコアの実行制限を直接設定します。", 5, 5, 140, 12, kChild | SS_LEFT}};
  for (int n = 1; n <= 32; ++n) {
    // Two digits with a leading zero: n = 3 gives "03", n = 32 gives "32".
    const wchar_t digits[] = {static_cast<wchar_t>(L'0' + n / 10),
                              static_cast<wchar_t>(L'0' + n % 10), 0};
    // Column and row from n: n = 9 gives column 1, row 0, so x = 5 + 45 = 50 and y = 18.
    const short column = static_cast<short>((n - 1) / 8);
    const short row = static_cast<short>((n - 1) % 8);
    // Box n has id 1200 + n, which ReadBoxes and TickBoxes reach as IDC_CPU_FIRST + bit.
    expected.push_back({L"Button", 1200 + n, std::wstring(L"CPU ") + digits,
                        static_cast<short>(5 + 45 * column), static_cast<short>(18 + 14 * row), 40,
                        12, kChild | WS_TABSTOP | WS_DISABLED | BS_AUTOCHECKBOX});
  }
  expected.push_back({L"Button", IDC_ACCEPT, L"&OK", 25, 130, 60, 20, kButton});
  expected.push_back({L"Button", IDC_CANCEL, L"キャンセル(&C)", 95, 130, 60, 20, kButton});
  ExpectDialogItems(dialog, expected);
}

TEST_F(RuleEditorTest, AddingOpensWithTheSystemCountEnabledAndNoMask) {
  // With eight processors the new rule's count starts at 8.
  PretendSystem(0xFF);
  EditorFields seen;
  HWND owner = nullptr;
  ModalDriver driver;
  driver.Expect(kAddCaption, [&](HWND editor) {
    seen = ReadEditor(editor);
    owner = GetWindow(editor, GW_OWNER);
    // Cancelling must leave the rule list and the list view empty.
    Click(editor, IDC_CANCEL);
  });
  ASSERT_TRUE(PressAdd(driver));
  EXPECT_EQ(seen, (EditorFields{kAddCaption, L"追加(&A)", L"", L"8", L"0x00000000", true}));
  // The editor is owned by the main window, not by the list dialog whose button opened it.
  EXPECT_EQ(owner, MainWindow());
  EXPECT_TRUE(Rules().empty());
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(RuleEditorTest, EditingOpensWithTheFieldsOfTheSelectedRule) {
  AddRule({u"a.exe", 1, 0});
  // The second rule is disabled (negative count) and has a mask, so every field of the editor
  // differs from the add defaults.
  AddRule({u"C:\\ツール\\b.exe", -2, 0x5});
  EditorFields seen;
  ModalDriver driver;
  driver.Expect(kEditCaption, [&](HWND editor) {
    seen = ReadEditor(editor);
    Click(editor, IDC_CANCEL);
  });
  ASSERT_TRUE(PressModify(driver, 1));
  // The count field shows the magnitude 2 and the checkbox is clear, because the stored count -2
  // means disabled.
  EXPECT_EQ(seen, (EditorFields{kEditCaption, L"編集(&E)", L"C:\\ツール\\b.exe", L"2",
                                L"0x00000005", false}));
}

// The menu bar and a double click open the editor exactly as the list's
// buttons do: for adding, or for the row at the selection mark.
TEST_F(RuleEditorTest, MenuItemsAndDoubleClickOpenTheEditorAsTheButtonsDo) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 2, 0});
  SelectRow(1);
  // NMHDR is hwndFrom, idFrom, code; NM_DBLCLK is a negative constant, hence the cast to the
  // unsigned code field.
  NMHDR doubleClick{ListView(), IDC_RULE_LIST, static_cast<UINT>(NM_DBLCLK)};
  struct Opening {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const wchar_t* caption;
    const wchar_t* name;
  };
  // Each row is the message that opens an editor and the caption and name expected in it; every
  // edit opening targets the selected row 1.
  const Opening openings[] = {
      {MainWindow(), WM_COMMAND, ID_ITEM_ADD, 0, kAddCaption, L""},
      {MainWindow(), WM_COMMAND, ID_ITEM_EDIT, 0, kEditCaption, L"b.exe"},
      {ListDialog(), WM_COMMAND, IDC_LIST_MODIFY, 0, kEditCaption, L"b.exe"},
      {ListDialog(), WM_NOTIFY, IDC_RULE_LIST, reinterpret_cast<LPARAM>(&doubleClick), kEditCaption,
       L"b.exe"},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(::testing::Message() << "message " << opening.message << " " << opening.wParam);
    // Stays as this marker if no editor opened, so the failure names the opening that did nothing.
    std::wstring name = L"(not opened)";
    ModalDriver driver;
    driver.Expect(opening.caption, [&](HWND editor) {
      name = ItemText(editor, IDC_PROGRAM_NAME);
      Click(editor, IDC_CANCEL);
    });
    EXPECT_TRUE(driver.Run(opening.window, opening.message, opening.wParam, opening.lParam));
    EXPECT_EQ(name, opening.name);
  }
  // Every opening was cancelled, so both rules are still there.
  EXPECT_EQ(Rules().size(), 2u);
}

// One entry as typed, the rule expected in the master list, and the four cell texts expected for
// its row.
struct AddCase {
  const wchar_t* name;
  const wchar_t* count;
  bool enabled;
  LimitRule stored;
  const wchar_t* cells[4];
};

class RuleAddTest : public RuleEditorTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(RuleAddTest, StoresTheClampedRuleAndShowsItsRow) {
  PretendSystem(0xFF);
  // A rule is already present so the new one must be appended at index 1, not replace anything.
  AddRule({u"first.exe", 1, 0});
  const AddCase& c = GetParam();
  ModalDriver driver;
  driver.Expect(kAddCaption, FillAndClick(c.name, c.count, c.enabled, IDC_ACCEPT));
  ASSERT_TRUE(PressAdd(driver));
  const std::vector<LimitRule> expected = {{u"first.exe", 1, 0}, c.stored};
  EXPECT_EQ(Rules(), expected);
  ASSERT_EQ(RowCount(), 2);
  for (int column = 0; column < 4; ++column) EXPECT_EQ(CellText(1, column), c.cells[column]);
}

// With eight processors a count above 8 is clamped to 8, a cleared checkbox stores the count
// negated, and a count of 0 or an empty field stores 0, shown as disabled though the box was
// ticked.
INSTANTIATE_TEST_SUITE_P(
    Entries, RuleAddTest,
    ::testing::Values(AddCase{L"notepad.exe",
                              L"3",
                              false,
                              {u"notepad.exe", -3, 0},
                              {L"notepad.exe", L"3", L"0x00000000", L"無効"}},
                      AddCase{L"notepad.exe",
                              L"3",
                              true,
                              {u"notepad.exe", 3, 0},
                              {L"notepad.exe", L"3", L"0x00000000", L"有効"}},
                      AddCase{L"notepad.exe",
                              L"12",
                              true,
                              {u"notepad.exe", 8, 0},
                              {L"notepad.exe", L"8", L"0x00000000", L"有効"}},
                      AddCase{L"notepad.exe",
                              L"12",
                              false,
                              {u"notepad.exe", -8, 0},
                              {L"notepad.exe", L"8", L"0x00000000", L"無効"}},
                      AddCase{L"notepad.exe",
                              L"0",
                              true,
                              {u"notepad.exe", 0, 0},
                              {L"notepad.exe", L"0", L"0x00000000", L"無効"}},
                      AddCase{L"notepad.exe",
                              L"",
                              true,
                              {u"notepad.exe", 0, 0},
                              {L"notepad.exe", L"0", L"0x00000000", L"無効"}},
                      // Too many digits for 32 bits is still too many cores.
                      AddCase{L"notepad.exe",
                              L"99999999999",
                              true,
                              {u"notepad.exe", 8, 0},
                              {L"notepad.exe", L"8", L"0x00000000", L"有効"}},
                      AddCase{L"notepad.exe",
                              L"4294967295",
                              false,
                              {u"notepad.exe", -8, 0},
                              {L"notepad.exe", L"8", L"0x00000000", L"無効"}},
                      // Blanks are a name.
                      AddCase{L" ", L"2", true, {u" ", 2, 0}, {L" ", L"2", L"0x00000000", L"有効"}},
                      AddCase{
                          L"C:\\Program Files\\ツール\\tool.exe",
                          L"1",
                          true,
                          {u"C:\\Program Files\\ツール\\tool.exe", 1, 0},
                          {L"C:\\Program Files\\ツール\\tool.exe", L"1", L"0x00000000", L"有効"}}));

// FakeEngine sees two running programs; each Pass gives back the masks the rules narrowed, here
// one per matched process.
TEST_F(RuleEditorTest, AddedAndEditedRulesReachTheEngine) {
  PretendSystem(0xFF);
  // The rule's name "NotePad.exe" differs in case from the process path's file name, yet one
  // process is narrowed.
  FakeEngine engine(Context(), {u"C:\\x\\notepad.exe", u"C:\\y\\other.exe"});
  {
    ModalDriver driver;
    driver.Expect(kAddCaption, FillAndClick(L"NotePad.exe", L"1", true, IDC_ACCEPT));
    ASSERT_TRUE(PressAdd(driver));
  }
  auto narrowed = engine.Pass();
  ASSERT_EQ(narrowed.size(), 1u);
  // A rule for one core narrows the process to a mask with a single bit.
  EXPECT_EQ(std::popcount(narrowed.at(0)), 1);
  {
    ModalDriver driver;
    driver.Expect(kEditCaption, FillAndClick(L"notepad.exe", L"3", true, IDC_ACCEPT));
    ASSERT_TRUE(PressModify(driver, 0));
  }
  narrowed = engine.Pass();
  // Editing the same rule to three cores reaches the engine on the next pass without any other
  // step.
  EXPECT_EQ(std::popcount(narrowed.at(0)), 3);
}

// The editor stays open after the refusal, so the third step sees the same window and completes
// the entry.
TEST_F(RuleEditorTest, EmptyNameIsRefusedAndTheInputStays) {
  PretendSystem(0xFF);
  HWND editor = nullptr;
  MessageBoxSeen box;
  EditorFields after;
  ModalDriver driver;
  driver
      .Expect(kAddCaption,
              [&](HWND dialog) {
                editor = dialog;
                FillEditor(dialog, L"", L"3", false);
                Click(dialog, IDC_ACCEPT);
              })
      .Expect(kErrorCaption, ReadMessageBox(box))
      .Expect(kAddCaption, [&](HWND dialog) {
        after = ReadEditor(dialog);
        EXPECT_EQ(dialog, editor);
        SetDlgItemTextW(dialog, IDC_PROGRAM_NAME, L"a.exe");
        Click(dialog, IDC_ACCEPT);
      });
  ASSERT_TRUE(PressAdd(driver));
  EXPECT_EQ(box.text, L"対象のプロセス名が入力されていません。");
  EXPECT_EQ(box.owner, editor);
  EXPECT_TRUE(box.errorIcon);
  // The refused input is kept as typed: count 3, checkbox clear, no mask.
  EXPECT_EQ(after, (EditorFields{kAddCaption, L"追加(&A)", L"", L"3", L"0x00000000", false}));
  // The eventual rule is stored disabled, with count -3.
  const std::vector<LimitRule> expected = {{u"a.exe", -3, 0}};
  EXPECT_EQ(Rules(), expected);
}

// Adding compares names without regard to case, so "NOTEPAD.EXE" is refused against "notepad.exe".
TEST_F(RuleEditorTest, AddingAListedNameIsRefusedWhateverItsCase) {
  AddRule({u"notepad.exe", 1, 0});
  HWND editor = nullptr;
  MessageBoxSeen box;
  ModalDriver driver;
  driver
      .Expect(kAddCaption,
              [&](HWND dialog) {
                editor = dialog;
                FillEditor(dialog, L"NOTEPAD.EXE", L"2", true);
                Click(dialog, IDC_ACCEPT);
              })
      .Expect(kErrorCaption, ReadMessageBox(box))
      .Expect(kAddCaption, Press(IDC_CANCEL));
  ASSERT_TRUE(PressAdd(driver));
  EXPECT_EQ(box.text, L"すでに対象のプロセスは登録されています。");
  EXPECT_EQ(box.owner, editor);
  EXPECT_TRUE(box.errorIcon);
  const std::vector<LimitRule> unchanged = {{u"notepad.exe", 1, 0}};
  EXPECT_EQ(Rules(), unchanged);
  EXPECT_EQ(RowCount(), 1);
}

// A pattern is a name like any other to the editor: accepted as typed,
// and refused only when the same text is listed, whatever the programs it
// and the listed names stand for.
TEST_F(RuleEditorTest, PatternsAreAcceptedAndComparedAsText) {
  PretendSystem(0xFF);
  AddRule({u"C:\\Games\\*", 2, 0});
  {
    ModalDriver driver;
    // Accepted although "C:\Games\*" would cover it, because only the texts are compared.
    driver.Expect(kAddCaption, FillAndClick(L"C:\\Games\\game?.exe", L"1", true, IDC_ACCEPT));
    ASSERT_TRUE(PressAdd(driver));
  }
  {
    ModalDriver driver;
    driver.Expect(kAddCaption, FillAndClick(L"build*", L"1", true, IDC_ACCEPT));
    ASSERT_TRUE(PressAdd(driver));
  }
  MessageBoxSeen box;
  {
    ModalDriver driver;
    // Differs from the listed pattern only in case, so it is refused.
    driver.Expect(kAddCaption, FillAndClick(L"c:\\games\\*", L"3", true, IDC_ACCEPT))
        .Expect(kErrorCaption, ReadMessageBox(box))
        .Expect(kAddCaption, Press(IDC_CANCEL));
    ASSERT_TRUE(PressAdd(driver));
  }
  EXPECT_EQ(box.text, L"すでに対象のプロセスは登録されています。");
  const std::vector<LimitRule> expected = {
      {u"C:\\Games\\*", 2, 0}, {u"C:\\Games\\game?.exe", 1, 0}, {u"build*", 1, 0}};
  EXPECT_EQ(Rules(), expected);
  // The pattern is shown in its cell exactly as typed.
  EXPECT_EQ(CellText(2, 0), L"build*");
}

// The duplicate check applies to adding only; editing row 1 to a listed name stores it.
TEST_F(RuleEditorTest, EditingMayGiveANameThatAnotherRuleHas) {
  AddRule({u"notepad.exe", 1, 0});
  AddRule({u"other.exe", 2, 0});
  ModalDriver driver;
  driver.Expect(kEditCaption, FillAndClick(L"notepad.exe", L"2", true, IDC_ACCEPT));
  ASSERT_TRUE(PressModify(driver, 1));
  const std::vector<LimitRule> expected = {{u"notepad.exe", 1, 0}, {u"notepad.exe", 2, 0}};
  EXPECT_EQ(Rules(), expected);
  EXPECT_EQ(CellText(1, 0), L"notepad.exe");
}

// Index 3 names no row of the single-rule list, so accepting neither stores nor shows an error
// box; only Cancel closes it, with 0.
TEST_F(RuleEditorTest, EditingARowThatIsGoneKeepsTheDialogOpenWithoutAMessage) {
  AddRule({u"a.exe", 1, 0});
  HWND editor = nullptr;
  bool stillOpen = false;
  ModalDriver driver;
  driver
      .Expect(kEditCaption,
              [&](HWND dialog) {
                editor = dialog;
                FillEditor(dialog, L"b.exe", L"1", true);
                Click(dialog, IDC_ACCEPT);
              })
      .Expect(kEditCaption, [&](HWND dialog) {
        stillOpen = dialog == editor;
        Click(dialog, IDC_CANCEL);
      });
  EXPECT_EQ(OpenEditor(3), 0);
  EXPECT_TRUE(stillOpen);
  const std::vector<LimitRule> unchanged = {{u"a.exe", 1, 0}};
  EXPECT_EQ(Rules(), unchanged);
}

// Removes row `row` as the delete button does, from inside a modal step
// (without pumping messages).
void DeleteRowBehindTheEditor(HWND listDialog, int row) {
  HWND listView = GetDlgItem(listDialog, IDC_RULE_LIST);
  // The delete command acts on the selection mark, so it is set first.
  SendMessageW(listView, LVM_SETSELECTIONMARK, 0, row);
  SendMessageW(listDialog, WM_COMMAND, IDC_LIST_DELETE, 0);
}

// An editor stores into the row it was opened for, wherever that row has
// moved while it was open.
TEST_F(RuleEditorTest, EditorStoresTheRowItWasOpenedForAfterRowsMove) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 1, 0});
  AddRule({u"c.exe", 1, 0});
  ModalDriver driver;
  driver.Expect(kEditCaption, [&](HWND editor) {
    DeleteRowBehindTheEditor(ListDialog(), 0);
    FillEditor(editor, L"b2.exe", L"1", true);
    Click(editor, IDC_ACCEPT);
  });
  ASSERT_TRUE(PressModify(driver, 1));
  const std::vector<LimitRule> expected = {{u"b2.exe", 1, 0}, {u"c.exe", 1, 0}};
  EXPECT_EQ(Rules(), expected);
  EXPECT_EQ(CellText(0, 0), L"b2.exe");
  EXPECT_EQ(CellText(1, 0), L"c.exe");
}

// An editor whose row has gone stores nothing and says nothing: it stays
// open until cancelled. Rows made anew (a loaded file) are other rows.
TEST_F(RuleEditorTest, EditorWhoseRowIsGoneStoresNothing) {
  // Each pass starts from the same three rules in both the master list and the list view.
  for (const bool reloaded : {false, true}) {
    SCOPED_TRACE(reloaded ? "rules replaced" : "row deleted");
    Context().MasterRules->clear();
    SendMessageW(ListView(), LVM_DELETEALLITEMS, 0, 0);
    AddRule({u"a.exe", 1, 0});
    AddRule({u"b.exe", 1, 0});
    AddRule({u"c.exe", 1, 0});
    HWND opened = nullptr;
    bool stillOpen = false;
    ModalDriver driver;
    driver
        .Expect(kEditCaption,
                [&](HWND editor) {
                  opened = editor;
                  if (reloaded) {
                    // The same rules, as a settings file holding them gives them.
                    const std::vector<LimitRule> same = *Context().MasterRules;
                    SendMessageW(ListView(), LVM_DELETEALLITEMS, 0, 0);
                    Context().MasterRules->clear();
                    for (const LimitRule& rule : same) AddRule(rule);
                  } else {
                    // Deletes b.exe, the very row the editor was opened for.
                    DeleteRowBehindTheEditor(ListDialog(), 1);
                  }
                  FillEditor(editor, L"b2.exe", L"1", true);
                  Click(editor, IDC_ACCEPT);
                })
        .Expect(kEditCaption, [&](HWND editor) {
          stillOpen = editor == opened;
          Click(editor, IDC_CANCEL);
        });
    ASSERT_TRUE(PressModify(driver, 1));
    EXPECT_TRUE(stillOpen);
    // A reload keeps all three texts unchanged, because the new b.exe row is not the editor's row;
    // a deletion leaves a and c.
    const std::vector<LimitRule> expected =
        reloaded ? std::vector<LimitRule>{{u"a.exe", 1, 0}, {u"b.exe", 1, 0}, {u"c.exe", 1, 0}}
                 : std::vector<LimitRule>{{u"a.exe", 1, 0}, {u"c.exe", 1, 0}};
    EXPECT_EQ(Rules(), expected);
  }
}

// While the editor is open, the list's buttons and the menu's commands open
// no second editor: the first comes forward, and stores into its own row.
TEST_F(RuleEditorTest, NoSecondEditorOpensBehindTheFirst) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 1, 0});
  HWND opened = nullptr;
  bool alone = false;
  ModalDriver driver;
  driver
      .Expect(kEditCaption,
              [&](HWND editor) {
                opened = editor;
                // Selection moved to row 0, so a second edit would have targeted a.exe.
                SendMessageW(ListView(), LVM_SETSELECTIONMARK, 0, 0);
                PostMessageW(ListDialog(), WM_COMMAND, IDC_LIST_MODIFY, 0);
                PostMessageW(ListDialog(), WM_COMMAND, IDC_LIST_ADD, 0);
                PostMessageW(MainWindow(), WM_COMMAND, ID_ITEM_EDIT, 0);
                PostMessageW(MainWindow(), WM_COMMAND, ID_SAVE_SETTINGS, 0);
              })
      .Expect(kEditCaption, [&](HWND editor) {
        // The same editor must still be the only one and must be brought to the foreground.
        alone = editor == opened && GetForegroundWindow() == editor;
        FillEditor(editor, L"b2.exe", L"2", true);
        Click(editor, IDC_ACCEPT);
      });
  ASSERT_TRUE(PressModify(driver, 1));
  EXPECT_TRUE(alone);
  // Only b.exe, the row the first editor was opened for, changes.
  const std::vector<LimitRule> expected = {{u"a.exe", 1, 0}, {u"b2.exe", 2, 0}};
  EXPECT_EQ(Rules(), expected);
}

// Return and Escape leave the editor open (it has no default button and no
// case for them); the close box and the cancel button close it with 0, a
// stored rule with 1.
TEST_F(RuleEditorTest, EndsWithOneOnlyWhenARuleWasStored) {
  {
    ModalDriver driver;
    driver.Expect(kAddCaption, FillAndClick(L"a.exe", L"1", true, IDC_ACCEPT));
    // -1 opens the editor for adding.
    EXPECT_EQ(OpenEditor(-1), 1);
  }
  {
    ModalDriver driver;
    driver.Expect(kAddCaption, FillAndClick(L"b.exe", L"1", true, IDC_CANCEL));
    EXPECT_EQ(OpenEditor(-1), 0);
  }
  {
    HWND editor = nullptr;
    std::vector<HWND> seen;
    ModalDriver driver;
    driver
        .Expect(kAddCaption,
                [&](HWND dialog) {
                  editor = dialog;
                  FillEditor(dialog, L"c.exe", L"1", true);
                  // Keys go through the dialog's keyboard handling.
                  HWND name = GetDlgItem(dialog, IDC_PROGRAM_NAME);
                  SetFocus(name);
                  PostMessageW(name, WM_KEYDOWN, VK_ESCAPE, 0);
                })
        .Expect(kAddCaption,
                [&](HWND dialog) {
                  seen.push_back(dialog);
                  PostMessageW(GetDlgItem(dialog, IDC_PROGRAM_NAME), WM_KEYDOWN, VK_RETURN, 0);
                })
        .Expect(kAddCaption, [&](HWND dialog) {
          seen.push_back(dialog);
          PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
    EXPECT_EQ(OpenEditor(-1), 0);
    // Both later steps saw the same editor, so neither Escape nor Return closed it.
    EXPECT_EQ(seen, std::vector<HWND>(2, editor));
  }
  const std::vector<LimitRule> stored = {{u"a.exe", 1, 0}};
  // Only the first block accepted; the others stored nothing.
  EXPECT_EQ(Rules(), stored);
}

TEST_F(RuleEditorTest, MaskDialogShowsTheMachinesProcessors) {
  // The machine's own figures, as start-up measured them.
  const std::uint32_t system = Context().SystemMask;
  ASSERT_NE(system, 0u);
  Boxes boxes;
  std::wstring caption;
  HWND owner = nullptr;
  ModalDriver driver;
  driver.Expect(kMaskCaption, [&](HWND dialog) {
    boxes = ReadBoxes(dialog);
    caption = WindowText(dialog);
    owner = GetWindow(dialog, GW_OWNER);
    Click(dialog, IDC_ACCEPT);
  });
  // No mask shows every processor of the system ticked; all of them ticked
  // is no mask.
  EXPECT_EQ(OpenMaskDialog(0), 0u);
  EXPECT_EQ(boxes.enabled, system);
  EXPECT_EQ(boxes.ticked, system);
  EXPECT_EQ(owner, MainWindow());
}

// The three ways each parameter case closes the mask dialog.
enum class MaskClose { kAccept, kCancel, kCloseBox };

// `shown` is what the dialog should display on opening; `result` is the mask it should return.
struct MaskCase {
  const char* name;
  std::uint32_t system;
  std::uint32_t initial;
  Boxes shown;
  std::optional<std::uint32_t> tick;  // what the user ticks before closing
  MaskClose close;
  std::uint32_t result;
};

class MaskDialogTest : public RuleEditorTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskDialogTest, ShowsTheBoxesAndGivesTheMask) {
  const MaskCase& c = GetParam();
  PretendSystem(c.system);
  Boxes shown;
  ModalDriver driver;
  driver.Expect(kMaskCaption, [&](HWND dialog) {
    shown = ReadBoxes(dialog);
    // With no tick the boxes stay as opened.
    if (c.tick) TickBoxes(dialog, *c.tick);
    switch (c.close) {
      case MaskClose::kAccept:
        Click(dialog, IDC_ACCEPT);
        break;
      case MaskClose::kCancel:
        Click(dialog, IDC_CANCEL);
        break;
      case MaskClose::kCloseBox:
        // Posted, not sent, so the close goes through the modal loop as a click on the close box
        // would.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
  });
  EXPECT_EQ(OpenMaskDialog(c.initial), c.result);
  EXPECT_EQ(shown.enabled, c.shown.enabled);
  EXPECT_EQ(shown.ticked, c.shown.ticked);
}

// Ticking every system processor or none gives 0; cancel and the close box give back the opening
// mask unchanged.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskDialogTest,
    ::testing::Values(
        MaskCase{"TwoOfEight", 0xFF, 0, {0xFF, 0xFF}, 0x5, MaskClose::kAccept, 0x5},
        MaskCase{"AllIsNoMask", 0xFF, 0x5, {0xFF, 0x5}, 0xFF, MaskClose::kAccept, 0},
        MaskCase{"NoneIsNoMask", 0xFF, 0x5, {0xFF, 0x5}, 0x0, MaskClose::kAccept, 0},
        MaskCase{"UnchangedAccept", 0xFF, 0x5, {0xFF, 0x5}, std::nullopt, MaskClose::kAccept, 0x5},
        MaskCase{"CancelGivesTheOpeningMask", 0xFF, 0x5, {0xFF, 0x5}, 0x3, MaskClose::kCancel, 0x5},
        MaskCase{
            "CloseBoxGivesTheOpeningMask", 0xFF, 0x5, {0xFF, 0x5}, 0x3, MaskClose::kCloseBox, 0x5},
        MaskCase{"CancelNoMask", 0xFF, 0, {0xFF, 0xFF}, 0x1, MaskClose::kCancel, 0},
        // Processors the system lacks are neither enabled nor ticked.
        MaskCase{
            "FourProcessorsMaskBeyond", 0xF, 0x10, {0xF, 0x0}, std::nullopt, MaskClose::kAccept, 0},
        MaskCase{"Bit31Cancelled",
                 0x3,
                 0x80000001,
                 {0x3, 0x1},
                 std::nullopt,
                 MaskClose::kCancel,
                 0x80000001},
        // A system without processor 1: the box of processor 2 still counts.
        MaskCase{"GapInTheSystem", 0x5, 0, {0x5, 0x5}, 0x4, MaskClose::kAccept, 0x4},
        MaskCase{"GapInTheSystemAll", 0x5, 0, {0x5, 0x5}, 0x5, MaskClose::kAccept, 0},
        MaskCase{"ThirtyTwoProcessors",
                 0xFFFFFFFF,
                 0,
                 {0xFFFFFFFF, 0xFFFFFFFF},
                 0x80000000,
                 MaskClose::kAccept,
                 0x80000000}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST_F(RuleEditorTest, MaskButtonSetsCountAndMaskAndAChangedCountDropsTheMask) {
  PretendSystem(0xFF);
  EditorFields afterMask;
  {
    ModalDriver driver;
    // Count 8 with eight processors, then the mask button.
    driver.Expect(kAddCaption, FillAndClick(L"a.exe", L"8", true, IDC_SET_MASK))
        .Expect(kMaskCaption,
                [](HWND dialog) {
                  TickBoxes(dialog, 0x5);  // CPU 01 and CPU 03
                  Click(dialog, IDC_ACCEPT);
                })
        .Expect(kAddCaption, [&](HWND editor) {
          afterMask = ReadEditor(editor);
          Click(editor, IDC_ACCEPT);
        });
    ASSERT_TRUE(PressAdd(driver));
  }
  // The count follows the mask: 0x5 has two bits.
  EXPECT_EQ(afterMask.count, L"2");
  EXPECT_EQ(afterMask.mask, L"0x00000005");
  EXPECT_EQ(Rules(), std::vector<LimitRule>({{u"a.exe", 2, 0x5}}));
  EXPECT_EQ(CellText(0, 2), L"0x00000005");
  {
    ModalDriver driver;
    // Only the count is changed; the mask field is left as it was.
    driver.Expect(kEditCaption, FillAndClick(L"a.exe", L"3", true, IDC_ACCEPT));
    ASSERT_TRUE(PressModify(driver, 0));
  }
  // A changed count drops the mask, so the stored rule is {3, 0}.
  EXPECT_EQ(Rules(), std::vector<LimitRule>({{u"a.exe", 3, 0}}));
}

// `edited` gives the rule to open for editing; `count` and `mask` are the field texts expected
// once the mask dialog closes.
struct MaskButtonCase {
  const char* name;
  std::uint32_t system;
  std::optional<LimitRule> edited;  // none: adding
  std::optional<std::uint32_t> tick;
  MaskClose close;
  const wchar_t* count;
  const wchar_t* mask;
};

class MaskButtonTest : public RuleEditorTest,
                       public ::testing::WithParamInterface<MaskButtonCase> {};

// The mask dialog's result always rewrites both fields, also when it was
// cancelled: the count becomes the mask's processors, or the system's for
// no mask. The enabled box is left alone.
TEST_P(MaskButtonTest, RewritesCountAndMaskFields) {
  // The count is set to 7 and the checkbox cleared first, so the test shows which of them the mask
  // result overwrites.
  const MaskButtonCase& c = GetParam();
  PretendSystem(c.system);
  if (c.edited) AddRule(*c.edited);
  EditorFields after;
  ModalDriver driver;
  driver
      .Expect(c.edited ? kEditCaption : kAddCaption,
              [](HWND editor) {
                SetDlgItemTextW(editor, IDC_CORE_COUNT, L"7");
                CheckDlgButton(editor, IDC_LIMIT_ENABLED, BST_UNCHECKED);
                Click(editor, IDC_SET_MASK);
              })
      .Expect(kMaskCaption,
              [&](HWND dialog) {
                if (c.tick) TickBoxes(dialog, *c.tick);
                if (c.close == MaskClose::kCloseBox) {
                  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                } else {
                  Click(dialog, c.close == MaskClose::kAccept ? IDC_ACCEPT : IDC_CANCEL);
                }
              })
      .Expect(c.edited ? kEditCaption : kAddCaption, [&](HWND editor) {
        after = ReadEditor(editor);
        Click(editor, IDC_CANCEL);
      });
  // Index 0 edits the added rule, -1 adds; the editor is cancelled, so 0 is expected.
  EXPECT_EQ(OpenEditor(c.edited ? 0 : -1), 0);
  EXPECT_EQ(after.count, c.count);
  EXPECT_EQ(after.mask, c.mask);
  EXPECT_FALSE(after.enabled);
}

// For a mask the count is its bit count, even for bits beyond the system; for no mask it is the
// system's count; all ticked or none ticked both mean no mask.
INSTANTIATE_TEST_SUITE_P(
    Results, MaskButtonTest,
    ::testing::Values(MaskButtonCase{"CancelOnAMask", 0xFF, LimitRule{u"a.exe", 2, 0x5},
                                     std::nullopt, MaskClose::kCancel, L"2", L"0x00000005"},
                      MaskButtonCase{"CloseBoxOnNoMask", 0xFF, std::nullopt, std::nullopt,
                                     MaskClose::kCloseBox, L"8", L"0x00000000"},
                      MaskButtonCase{"CancelOnBit31", 0x3, LimitRule{u"a.exe", 2, 0x80000001},
                                     std::nullopt, MaskClose::kCancel, L"2", L"0x80000001"},
                      MaskButtonCase{"AllTicked", 0xFF, LimitRule{u"a.exe", 2, 0x5}, 0xFF,
                                     MaskClose::kAccept, L"8", L"0x00000000"},
                      MaskButtonCase{"NoneTicked", 0xFF, LimitRule{u"a.exe", 2, 0x5}, 0x0,
                                     MaskClose::kAccept, L"8", L"0x00000000"},
                      MaskButtonCase{"ThreeTicked", 0xFF, std::nullopt, 0x31, MaskClose::kAccept,
                                     L"3", L"0x00000031"}),
    [](const ::testing::TestParamInfo<MaskButtonCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(RuleEditorTest, BrowseFillsTheNameWithTheChosenFullPath) {
  // A file that exists, so the chooser can return it as the chosen file.
  const std::wstring program = ThisProgram();
  HWND editor = nullptr;
  FileChooserSeen chooser;
  std::wstring name;
  ModalDriver driver;
  driver
      .Expect(kAddCaption,
              [&](HWND dialog) {
                editor = dialog;
                // The current name becomes the chooser's initial file name.
                SetDlgItemTextW(dialog, IDC_PROGRAM_NAME, L"notepad.exe");
                Click(dialog, IDC_BROWSE);
              })
      .Expect(kBrowseCaption, AnswerFileChooser(program, &chooser))
      .Expect(kAddCaption, [&](HWND dialog) {
        name = ItemText(dialog, IDC_PROGRAM_NAME);
        Click(dialog, IDC_CANCEL);
      });
  ASSERT_TRUE(PressAdd(driver));
  // Compared without case, since the chooser may give the path's letters in another case.
  EXPECT_EQ(_wcsicmp(name.c_str(), program.c_str()), 0) << name;
  EXPECT_EQ(chooser.owner, editor);
  EXPECT_EQ(chooser.initialName, L"notepad.exe");
  EXPECT_EQ(chooser.filters,
            std::vector<std::wstring>({L"実行ファイル (*.exe)", L"すべてのファイル (*.*)"}));
  // Filter 0 is selected first, the one for executables.
  EXPECT_EQ(chooser.selectedFilter, 0);
}

TEST_F(RuleEditorTest, CancelledBrowseKeepsTheName) {
  std::wstring name;
  ModalDriver driver;
  driver.Expect(kAddCaption, FillAndClick(L"notepad.exe", L"1", true, IDC_BROWSE))
      .Expect(kBrowseCaption, AnswerFileChooser(L""))
      .Expect(kAddCaption, [&](HWND dialog) {
        name = ItemText(dialog, IDC_PROGRAM_NAME);
        Click(dialog, IDC_CANCEL);
      });
  ASSERT_TRUE(PressAdd(driver));
  // A cancelled chooser leaves the typed name as it was.
  EXPECT_EQ(name, L"notepad.exe");
}

}  // namespace
}  // namespace tarrowin::testing
