// The keyboard in the main window, through the program's own message
// dispatch: the focus goes into the rule list when the window is activated,
// Tab and Shift+Tab move between its enabled controls, and the buttons'
// access keys press them.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

#include "app/resource.h"
#include "tests/app/modal_driver.h"
#include "tests/app/shell_fixture.h"

namespace tarrowin::testing {
namespace {

// lParam bit 29: the Alt key is down.
constexpr LPARAM kAltDown = LPARAM{1} << 29;
// lParam bits 30 and 31 of a key release.
constexpr LPARAM kReleased = LPARAM{3} << 30;

class KeyboardTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A key that reached the menu bar instead of the list would open a
    // menu and wait: the menu is closed after a while, and the test fails
    // instead of hanging.
    menuGuard_ = SetTimer(nullptr, 0, 3000, CloseMenu);
    // Activation hands the focus on into the rule list.
    SetForegroundWindow(MainWindow());
    SetFocus(MainWindow());
    PumpMessages();
  }
  void TearDown() override {
    KillTimer(nullptr, menuGuard_);
    HoldShift(false);
    ShellTest::TearDown();
  }

  HWND Control(int id) { return GetDlgItem(ListDialog(), id); }

  // The thread's view of the Shift key, as the keyboard leaves it.
  static void HoldShift(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }

  // A press and release of `key` at the control with the focus, as the
  // keyboard posts them, run through the program's message dispatch.
  void Press(UINT key, bool shift = false) {
    HoldShift(shift);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 1 | kReleased);
    PumpMessages();
    HoldShift(false);
  }

 private:
  static void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

  UINT_PTR menuGuard_ = 0;
};

TEST_F(KeyboardTest, ActivationPutsTheFocusIntoTheRuleList) {
  EXPECT_EQ(GetFocus(), Control(IDC_RULE_LIST));
  // Where the focus was when the window lost the activation, it comes back.
  SetFocus(Control(IDC_LIST_EXIT));
  SendMessageW(MainWindow(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(MainWindow());
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_EXIT));
}

TEST_F(KeyboardTest, TabAndShiftTabMoveThroughTheEnabledControls) {
  ASSERT_EQ(GetFocus(), Control(IDC_RULE_LIST));
  // Modify and delete are greyed while the list is empty.
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_ADD));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_EXIT));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_RULE_LIST));
  Press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_EXIT));
  Press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_ADD));

  // With a row selected, modify and delete take their places in between.
  AddRule({u"a.exe", 1, 0});
  SelectRow(0);
  SetFocus(Control(IDC_LIST_ADD));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_MODIFY));
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_LIST_DELETE));
}

TEST_F(KeyboardTest, AltDDeletesTheSelectedRule) {
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", 1, 0});
  SelectRow(0);
  SetFocus(Control(IDC_RULE_LIST));
  PostMessageW(GetFocus(), WM_SYSCHAR, L'd', 1 | kAltDown);
  PumpMessages();
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(CellText(0, 0), L"b.exe");
}

TEST_F(KeyboardTest, AltXEndsTheProgram) {
  PostMessageW(GetFocus(), WM_SYSCHAR, L'x', 1 | kAltDown);
  EXPECT_TRUE(PumpMessages());
  EXPECT_FALSE(IsWindow(MainWindow()));
}

// Alt with the letter of "追加(&A)" and "修正(&E)" opens the rule editor as
// the buttons do; on a button the letter alone is enough.
TEST_F(KeyboardTest, AccessKeysOpenTheRuleEditor) {
  AddRule({u"a.exe", 1, 0});
  SelectRow(0);
  struct Case {
    int focus;
    wchar_t letter;
    UINT message;
    LPARAM lParam;
    const wchar_t* caption;
  };
  for (const Case& c :
       {Case{IDC_RULE_LIST, L'a', WM_SYSCHAR, 1 | kAltDown, L"CPU制限プログラムの追加"},
        Case{IDC_RULE_LIST, L'e', WM_SYSCHAR, 1 | kAltDown, L"CPU制限プログラムの編集"},
        Case{IDC_LIST_EXIT, L'a', WM_CHAR, 1, L"CPU制限プログラムの追加"}}) {
    SCOPED_TRACE(::testing::Message() << static_cast<char>(c.letter) << " at " << c.focus);
    SetFocus(Control(c.focus));
    ModalDriver driver;
    driver.Expect(c.caption, [](HWND editor) { PostMessageW(editor, WM_CLOSE, 0, 0); });
    EXPECT_TRUE(driver.Run(GetFocus(), c.message, c.letter, c.lParam));
    EXPECT_EQ(RowCount(), 1);
  }
}

}  // namespace
}  // namespace tarrowin::testing
