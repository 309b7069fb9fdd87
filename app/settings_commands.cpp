// The settings-file commands and the start-up command line.
#include "app/settings_commands.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/application.h"
#include "app/command_line.h"
#include "app/file_chooser.h"
#include "app/file_filters.h"
#include "app/interface_resources.h"
#include "app/modal_windows.h"
#include "app/resource.h"
#include "app/rule_list_dialog.h"
#include "app/rule_settings.h"
#include "app/wide_text.h"

namespace tarrowin {
namespace {

void ReportError(HWND owner, UINT text) {
  const CModalScope modal;
  MessageBoxW(owner, InterfaceText(text).c_str(), InterfaceText(IDS_CAPTION_ERROR).c_str(),
              MB_ICONERROR);
}

void ReportDone(HWND owner, UINT text) {
  const CModalScope modal;
  MessageBoxW(owner, InterfaceText(text).c_str(), InterfaceText(IDS_CAPTION_DONE).c_str(),
              MB_ICONINFORMATION);
}

}  // namespace

int ApplySettingsDocument(CSettingsDocument& document) {
  AppContext& context = *CurrentAppContext();
  std::vector<LimitRule> rules = RulesFromSettings(document, context.SystemCPUCount);
  // Clearing the list greys the edit and delete commands.
  HWND listView = GetDlgItem(context.ListDialog, IDC_RULE_LIST);
  SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0);
  context.MasterRules->clear();
  for (const LimitRule& rule : rules) AddRuleRow(listView, rule);
  // The engine gets the complete new list before it becomes the master.
  context.Engine->SetRules(rules);
  *context.MasterRules = std::move(rules);
  return 1;
}

void OpenSettingsFile(HWND mainWindow) {
  // One dialog at a time: the one already open comes forward.
  if (BringModalWindowForward(mainWindow)) return;
  std::wstring path;
  if (!ChooseFile(mainWindow, IDS_OPEN_SETTINGS_TITLE, IDS_SETTINGS_FILES, kSettingsFilePattern,
                  path, true)) {
    return;
  }
  CSettingsDocument document;
  if (!document.LoadFile(AsUtf16(path.c_str()))) {
    ReportError(mainWindow, IDS_LOAD_FAILED);
    return;
  }
  ApplySettingsDocument(document);
  ReportDone(mainWindow, IDS_LOAD_DONE);
}

void SaveSettingsFile(HWND mainWindow) {
  if (BringModalWindowForward(mainWindow)) return;
  std::wstring path;
  if (!ChooseFile(mainWindow, IDS_SAVE_SETTINGS_TITLE, IDS_SETTINGS_FILES, kSettingsFilePattern,
                  path, false)) {
    return;
  }
  CSettingsDocument document;
  RulesToSettings(*CurrentAppContext()->MasterRules, document);
  // Replaces the file as a whole, and only once all of it is written.
  if (document.SaveFile(AsUtf16(path.c_str()), nullptr, 1)) {
    ReportDone(mainWindow, IDS_SAVE_DONE);
  } else {
    ReportError(mainWindow, IDS_SAVE_FAILED);
  }
}

void ApplyCommandLine(HWND mainWindow) {
  AppContext& context = *CurrentAppContext();
  std::vector<std::u16string> arguments;
  if (!SplitCommandLine(AsUtf16(context.App->CommandLine()), arguments) || arguments.empty() ||
      arguments.size() > 2) {
    return;
  }
  CSettingsDocument document;
  if (!document.LoadFile(arguments[0].c_str())) return;  // the cycle word goes with it
  ApplySettingsDocument(document);
  if (arguments.size() < 2) return;
  const CycleWord* cycle = FindCycleWord(arguments[1]);
  if (cycle == nullptr) return;
  // The menu command's own path: check mark, period and wake-up.
  SendMessageW(mainWindow, WM_COMMAND, cycle->command, 0);
  if (cycle->hides) {
    ShowWindow(mainWindow, SW_HIDE);
    EnableWindow(mainWindow, FALSE);
  }
}

}  // namespace tarrowin
