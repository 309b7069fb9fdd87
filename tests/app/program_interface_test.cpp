// The real tarrowin.exe as a user meets it, from outside, in the interface
// language of the test process (the program started from it has the same):
// the settings commands, the editor, the messages and the tray behave alike
// in Japanese and in English, and every name is saved whole. These tests
// run in Japanese with the others, and once more with an English interface
// language.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/app/interface_texts.h"
#include "tests/app/program_harness.h"
#include "tests/settings/script_names.h"

namespace tarrowin::testing {
namespace {

// The main window's tray callback message; its lParam is the mouse message.
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr int kFileNameField = 1148;  // of the common file dialogs

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// The file the program saves for one enabled one-core rule per name, when a
// name has a character that code page 932 lacks: UTF-8 behind a byte-order
// mark, the layout as ever.
std::string Utf8SettingsFile(const std::vector<std::wstring>& names) {
  std::string bytes = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool quoted = names[i].find_first_of(L" \t") != std::wstring::npos;
    bytes += "[tarrowin" + std::to_string(i + 1) + "]\r\nProcessName=";
    if (quoted) bytes += '"';
    bytes += Utf8(names[i]);
    if (quoted) bytes += '"';
    bytes += "\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n";
  }
  return bytes;
}

struct MessageSeen {
  std::wstring caption, text;
};

// Chooses `command` (open or save) of `window`'s menu, answers the chooser
// titled `title` with `path` and closes the message box that follows:
// its caption and text.
MessageSeen ThroughTheMenu(HWND window, UINT command, UINT title, const std::wstring& path) {
  PostMessageW(window, WM_COMMAND, command, 0);
  HWND chooser = WaitForOwnedDialog(window, Expected(title));
  if (chooser == nullptr) return {};
  SetDlgItemTextW(chooser, kFileNameField, path.c_str());
  PostMessageW(chooser, WM_COMMAND, IDOK, 0);
  HWND box = nullptr;
  std::wstring caption;
  EXPECT_TRUE(PollUntil([&] {
    for (UINT id : {IDS_CAPTION_DONE, IDS_CAPTION_ERROR}) {
      caption = Expected(id);
      if ((box = OwnedDialog(window, caption.c_str())) != nullptr) return true;
    }
    return false;
  }));
  if (box == nullptr) return {};
  return {caption, CloseMessageBox(box)};
}

MessageSeen Done(UINT text) { return {Expected(IDS_CAPTION_DONE), Expected(text)}; }

bool operator==(const MessageSeen& a, const MessageSeen& b) {
  return a.caption == b.caption && a.text == b.text;
}

void PrintTo(const MessageSeen& seen, std::ostream* out) {
  *out << ::testing::PrintToString(seen.caption) << ": " << ::testing::PrintToString(seen.text);
}

// The real program keeps every name whole: names in any script and of the
// longest length load from a UTF-8 file and save back to the same bytes,
// and so does a name typed into the rule editor.
TEST(ProgramSettingsTest, NamesInEveryScriptAreSavedWhole) {
  std::vector<std::wstring> names;
  for (const testing_settings::ScriptName& name : testing_settings::NamesInEveryScript()) {
    names.emplace_back(name.name.begin(), name.name.end());
  }
  Folder folder(L"tarrowin names ");
  const std::wstring input = folder.File(L"in.ini");
  ASSERT_TRUE(WriteFileBytes(input, Utf8SettingsFile(names)));
  Program program(ProgramPath(), L"\"" + input + L"\" stop");
  ASSERT_TRUE(program.started());
  HWND window = program.WaitForMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PollUntil([&] { return RuleRows(window) == static_cast<int>(names.size()); }));

  const std::wstring saved = folder.File(L"saved.ini");
  EXPECT_EQ(ThroughTheMenu(window, ID_SAVE_SETTINGS, IDS_SAVE_SETTINGS_TITLE, saved),
            Done(IDS_SAVE_DONE));
  EXPECT_EQ(ReadFileBytes(saved), Utf8SettingsFile(names));

  names.push_back(L"C:\\Users\\M\u00FCller\\\uAC8C\uC784 \U0001F600.exe");
  PostMessageW(window, WM_COMMAND, ID_ITEM_ADD, 0);
  HWND editor = WaitForOwnedDialog(window, Expected(IDS_ADD_CAPTION));
  ASSERT_NE(editor, nullptr);
  SetDlgItemTextW(editor, IDC_PROGRAM_NAME, names.back().c_str());
  SetDlgItemTextW(editor, IDC_CORE_COUNT, L"1");
  PostMessageW(editor, WM_COMMAND, IDC_ACCEPT, 0);
  ASSERT_TRUE(PollUntil([&] { return RuleRows(window) == static_cast<int>(names.size()); }));
  const std::wstring again = folder.File(L"again.ini");
  EXPECT_EQ(ThroughTheMenu(window, ID_SAVE_SETTINGS, IDS_SAVE_SETTINGS_TITLE, again),
            Done(IDS_SAVE_DONE));
  EXPECT_EQ(ReadFileBytes(again), Utf8SettingsFile(names));
}

// Open, the editor's refusal, minimize to the tray, restore and exit from
// it: the same behaviour, in the interface language's words.
TEST(ProgramInterfaceTest, OpenEditorAndTrayBehaveAlike) {
  ExpectTheLocalesLanguage();
  Folder folder;
  const std::wstring rules = folder.File(L"rules.ini");
  ASSERT_TRUE(WriteFileBytes(
      rules, "[tarrowin1]\r\nProcessName=a.exe\r\nCPUCount=1\r\nCPUMask=0x00000000\r\n\r\n"));
  Program program(ProgramPath());
  ASSERT_TRUE(program.started());
  HWND window = program.WaitForMainWindow();  // titled "Tarrowin Ver 0.02" in every language
  ASSERT_NE(window, nullptr);

  EXPECT_EQ(ThroughTheMenu(window, ID_OPEN_SETTINGS, IDS_OPEN_SETTINGS_TITLE, rules),
            Done(IDS_LOAD_DONE));
  EXPECT_EQ(RuleRows(window), 1);

  PostMessageW(window, WM_COMMAND, ID_ITEM_ADD, 0);
  HWND editor = WaitForOwnedDialog(window, Expected(IDS_ADD_CAPTION));
  ASSERT_NE(editor, nullptr);
  wchar_t accept[64] = {};
  GetDlgItemTextW(editor, IDC_ACCEPT, accept, 64);
  EXPECT_EQ(std::wstring(accept), Expected(IDS_ADD_BUTTON));
  SetDlgItemTextW(editor, IDC_PROGRAM_NAME, L"");
  PostMessageW(editor, WM_COMMAND, IDC_ACCEPT, 0);
  HWND box = WaitForOwnedDialog(editor, Expected(IDS_CAPTION_ERROR));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(CloseMessageBox(box), Expected(IDS_NO_PROGRAM_NAME));
  PostMessageW(editor, WM_COMMAND, IDC_CANCEL, 0);
  ASSERT_TRUE(PollUntil([&] { return !IsWindow(editor); }));
  EXPECT_EQ(RuleRows(window), 1);

  PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // Hidden in the tray, and disabled.
  ASSERT_TRUE(PollUntil([&] { return !IsWindowVisible(window) && !IsWindowEnabled(window); }));
  PostMessageW(window, kTrayMessage, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(PollUntil([&] { return IsWindowVisible(window) && IsWindowEnabled(window); }));
  PostMessageW(window, WM_COMMAND, ID_EXIT, 0);  // as the tray menu sends it
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace tarrowin::testing
