// The program in the interface language of the process, in process: its
// menus, the rule list, the editor, the messages and the file choosers all
// speak it, and behave the same in both. These tests run in Japanese with
// the others, and once more with an English interface language.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/interface_resources.h"
#include "app/resource.h"
#include "tests/app/dialog_template.h"
#include "tests/app/interface_texts.h"
#include "tests/app/modal_driver.h"
#include "tests/app/shell_fixture.h"
#include "tests/files/temp_dir.h"

namespace tarrowin::testing {
namespace {

WORD ProcessLanguage() { return JapaneseInterface() ? kJapanese : kEnglish; }

std::wstring HeaderText(HWND listView, int column) {
  wchar_t text[64] = {};
  LVCOLUMNW info{};
  info.mask = LVCF_TEXT;
  info.pszText = text;
  info.cchTextMax = 64;
  SendMessageW(listView, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info));
  return text;
}

using InterfaceLanguageTest = ShellTest;

TEST_F(InterfaceLanguageTest, ChoosesTheResourcesOfTheInterfaceLanguage) {
  ExpectTheLocalesLanguage();
  EXPECT_EQ(InterfaceLanguage(), ProcessLanguage());
  EXPECT_EQ(MenuText(MainMenu(), 0), JapaneseInterface() ? L"ファイル(&F)" : L"&File");
}

TEST_F(InterfaceLanguageTest, MenusAndTheRuleListSpeakIt) {
  // The menu bar and the tray menu are the language's resources.
  for (HMENU menu : {MainMenu(), LoadInterfaceMenu(IDR_TRAY_MENU)}) {
    const int id = menu == MainMenu() ? IDR_MAIN_MENU : IDR_TRAY_MENU;
    HRSRC found = FindResourceExW(GetModuleHandleW(nullptr), RT_MENU, MAKEINTRESOURCEW(id),
                                  ProcessLanguage());
    ASSERT_NE(found, nullptr);
    HMENU expected = LoadMenuIndirectW(LockResource(LoadResource(nullptr, found)));
    ASSERT_EQ(GetMenuItemCount(menu), GetMenuItemCount(expected));
    for (int top = 0; top < GetMenuItemCount(menu); ++top) {
      EXPECT_EQ(MenuText(menu, top), MenuText(expected, top));
      HMENU sub = GetSubMenu(menu, top);
      for (int i = 0; i < GetMenuItemCount(sub); ++i) {
        EXPECT_EQ(MenuText(sub, i), MenuText(GetSubMenu(expected, top), i)) << top << " " << i;
      }
    }
    DestroyMenu(expected);
    if (menu != MainMenu()) DestroyMenu(menu);
  }

  DialogTemplate list;
  ASSERT_TRUE(LoadDialogTemplate(IDD_RULE_LIST, list, ProcessLanguage()));
  for (const DialogItem& item : list.items) {
    if (item.id != -1 && item.id != 0xFFFF && item.id != IDC_RULE_LIST) {
      EXPECT_EQ(ItemText(ListDialog(), item.id), item.text);
    }
  }
  const UINT headers[] = {IDS_COLUMN_PROGRAM, IDS_COLUMN_CORES, IDS_COLUMN_MASK, IDS_COLUMN_STATE};
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(HeaderText(ListView(), column), Expected(headers[column]));
  }
  AddRule({u"a.exe", 2, 0x3});
  AddRule({u"b.exe", -1, 0});
  EXPECT_EQ(CellText(0, 3), Expected(IDS_RULE_ENABLED));
  EXPECT_EQ(CellText(1, 3), Expected(IDS_RULE_DISABLED));
}

TEST_F(InterfaceLanguageTest, EditorAndItsMessagesSpeakIt) {
  AddRule({u"a.exe", 2, 0x3});
  DialogTemplate mask;
  ASSERT_TRUE(LoadDialogTemplate(IDD_CPU_MASK, mask, ProcessLanguage()));
  std::wstring accept;
  FileChooserSeen chooser;
  MessageBoxSeen empty, listed;
  {
    ModalDriver driver;
    driver
        .Expect(Expected(IDS_ADD_CAPTION),
                [&](HWND editor) {
                  accept = ItemText(editor, IDC_ACCEPT);
                  Click(editor, IDC_BROWSE);
                })
        .Expect(Expected(IDS_CHOOSE_PROGRAM_TITLE), AnswerFileChooser(L"", &chooser))
        .Expect(Expected(IDS_ADD_CAPTION), [&](HWND editor) { Click(editor, IDC_SET_MASK); })
        .Expect(mask.caption, [&](HWND dialog) { Click(dialog, IDC_CANCEL); })
        .Expect(Expected(IDS_ADD_CAPTION),
                [&](HWND editor) {
                  SetDlgItemTextW(editor, IDC_PROGRAM_NAME, L"");
                  Click(editor, IDC_ACCEPT);
                })
        .Expect(Expected(IDS_CAPTION_ERROR), ReadMessageBox(empty))
        .Expect(Expected(IDS_ADD_CAPTION),
                [&](HWND editor) {
                  SetDlgItemTextW(editor, IDC_PROGRAM_NAME, L"A.EXE");
                  Click(editor, IDC_ACCEPT);
                })
        .Expect(Expected(IDS_CAPTION_ERROR), ReadMessageBox(listed))
        .Expect(Expected(IDS_ADD_CAPTION), [&](HWND editor) { Click(editor, IDC_CANCEL); });
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_ITEM_ADD));
  }
  EXPECT_EQ(accept, Expected(IDS_ADD_BUTTON));
  EXPECT_EQ(chooser.filters,
            std::vector<std::wstring>({Expected(IDS_PROGRAM_FILES), Expected(IDS_ALL_FILES)}));
  EXPECT_EQ(empty.text, Expected(IDS_NO_PROGRAM_NAME));
  EXPECT_TRUE(empty.errorIcon);
  EXPECT_EQ(listed.text, Expected(IDS_PROGRAM_LISTED));

  // Editing: its caption and button; accepting stores the change.
  SelectRow(0);
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_EDIT_CAPTION), [&](HWND editor) {
      accept = ItemText(editor, IDC_ACCEPT);
      SetDlgItemTextW(editor, IDC_CORE_COUNT, L"1");
      Click(editor, IDC_ACCEPT);
    });
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_ITEM_EDIT));
  }
  EXPECT_EQ(accept, Expected(IDS_EDIT_BUTTON));
  EXPECT_EQ(CellText(0, 1), L"1");
}

TEST_F(InterfaceLanguageTest, SettingsCommandsSpeakIt) {
  testing_files::TempDir dir;
  const std::wstring path = (dir.dir() / L"rules.ini").wstring();
  AddRule({u"a.exe", 1, 0});
  FileChooserSeen chooser;
  MessageBoxSeen box;
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_SAVE_SETTINGS_TITLE), AnswerFileChooser(path, &chooser))
        .Expect(Expected(IDS_CAPTION_DONE), ReadMessageBox(box));
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_SAVE_SETTINGS));
  }
  EXPECT_EQ(chooser.filters,
            std::vector<std::wstring>({Expected(IDS_SETTINGS_FILES), Expected(IDS_ALL_FILES)}));
  EXPECT_EQ(box.text, Expected(IDS_SAVE_DONE));
  EXPECT_TRUE(box.informationIcon);
  EXPECT_EQ(testing_files::ReadBytes(dir.dir() / L"rules.ini"),
            "[tarrowin1]\r\nProcessName=a.exe\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n");

  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_OPEN_SETTINGS_TITLE), AnswerFileChooser(path, &chooser))
        .Expect(Expected(IDS_CAPTION_DONE), ReadMessageBox(box));
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_OPEN_SETTINGS));
  }
  EXPECT_EQ(box.text, Expected(IDS_LOAD_DONE));
  EXPECT_EQ(RowCount(), 1);

  // The failures: a name that no encoding holds, a file held open by
  // another program.
  AddRule({u"a\xD83D.exe", 1, 0});
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_SAVE_SETTINGS_TITLE), AnswerFileChooser(path))
        .Expect(Expected(IDS_CAPTION_ERROR), ReadMessageBox(box));
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_SAVE_SETTINGS));
  }
  EXPECT_EQ(box.text, Expected(IDS_SAVE_FAILED));
  EXPECT_TRUE(box.errorIcon);
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_OPEN_SETTINGS_TITLE), AnswerFileChooser(path))
        .Expect(Expected(IDS_CAPTION_ERROR), ReadMessageBox(box));
    ASSERT_TRUE(driver.Run(MainWindow(), WM_COMMAND, ID_OPEN_SETTINGS));
  }
  CloseHandle(held);
  EXPECT_EQ(box.text, Expected(IDS_LOAD_FAILED));
  EXPECT_TRUE(box.errorIcon);
}

}  // namespace
}  // namespace tarrowin::testing
