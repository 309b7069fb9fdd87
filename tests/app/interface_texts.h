// The texts of the program's string table in both languages, as the tests
// expect them: the Japanese ones exactly as the program has always shown
// them, the English ones as the English interface shows them. Tests that
// run in either language take the ones of the interface language of the
// test process, which the program started from it has as well.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/resource.h"

namespace tarrowin::testing {

struct InterfaceText {
  UINT id;
  const wchar_t* japanese;
  const wchar_t* english;
};

inline const std::vector<InterfaceText>& InterfaceTexts() {
  static const std::vector<InterfaceText> texts = {
      {IDS_CAPTION_ERROR, L"エラー", L"Error"},
      {IDS_CAPTION_DONE, L"処理完了", L"Done"},
      {IDS_LOAD_FAILED, L"読み込みに失敗しました。", L"The settings file could not be loaded."},
      {IDS_LOAD_DONE, L"読み込みが完了しました。", L"The settings file has been loaded."},
      {IDS_SAVE_FAILED, L"保存に失敗しました。", L"The settings file could not be saved."},
      {IDS_SAVE_DONE, L"保存が完了しました。", L"The settings file has been saved."},
      {IDS_NO_PROGRAM_NAME, L"対象のプロセス名が入力されていません。",
       L"Enter the name of a program."},
      {IDS_PROGRAM_LISTED, L"すでに対象のプロセスは登録されています。",
       L"This program is already in the list."},
      {IDS_OPEN_SETTINGS_TITLE, L"設定ファイルを開く", L"Open Settings File"},
      {IDS_SAVE_SETTINGS_TITLE, L"設定ファイルを保存する", L"Save Settings File"},
      {IDS_CHOOSE_PROGRAM_TITLE, L"制限するプログラムファイルを選択する",
       L"Choose the Program to Limit"},
      {IDS_SETTINGS_FILES, L"設定ファイル (*.ini)", L"Settings files (*.ini)"},
      {IDS_PROGRAM_FILES, L"実行ファイル (*.exe)", L"Programs (*.exe)"},
      {IDS_ALL_FILES, L"すべてのファイル (*.*)", L"All files (*.*)"},
      {IDS_COLUMN_PROGRAM, L"実行ファイル名", L"Program"},
      {IDS_COLUMN_CORES, L"CPUコア数", L"Cores"},
      {IDS_COLUMN_MASK, L"CPUマスク", L"CPU Mask"},
      {IDS_COLUMN_STATE, L"動作", L"State"},
      {IDS_RULE_ENABLED, L"有効", L"On"},
      {IDS_RULE_DISABLED, L"無効", L"Off"},
      {IDS_ADD_CAPTION, L"CPU制限プログラムの追加", L"Add Limited Program"},
      {IDS_EDIT_CAPTION, L"CPU制限プログラムの編集", L"Edit Limited Program"},
      {IDS_ADD_BUTTON, L"追加(&A)", L"&Add"},
      {IDS_EDIT_BUTTON, L"編集(&E)", L"&OK"},
      {IDS_CORE_CLASS_LABEL, L"コアの種類(&T)", L"Core &type:"},
      {IDS_CORE_CLASS_ANY, L"指定なし", L"Any"},
      {IDS_CORE_CLASS_EFFICIENCY, L"高効率コア", L"Efficiency"},
      {IDS_CORE_CLASS_PERFORMANCE, L"高性能コア", L"Performance"},
      {IDS_CORES_EFFICIENCY, L"高効率", L"E-cores"},
      {IDS_CORES_PERFORMANCE, L"高性能", L"P-cores"},
      {IDS_EFFICIENCY_CORES, L"高効率コア", L"Efficiency cores"},
  };
  return texts;
}

// True when this process runs with a Japanese interface language.
inline bool JapaneseInterface() { return PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE; }

// Under Wine the test runs in the locale TARROWIN_WINE_LANG names
// (scripts/lib/wine.sh), which decides the interface language: a run meant
// for English that came up in Japanese, or the other way round, fails here
// instead of passing in the other language.
inline void ExpectTheLocalesLanguage() {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) return;
  wchar_t locale[64] = {};
  if (GetEnvironmentVariableW(L"TARROWIN_WINE_LANG", locale, 64) == 0) return;
  EXPECT_EQ(JapaneseInterface(), std::wstring(locale).starts_with(L"ja_"))
      << "locale " << ::testing::PrintToString(std::wstring(locale));
}

// Text `id` as the interface of this process's language shows it.
inline std::wstring Expected(UINT id) {
  for (const InterfaceText& text : InterfaceTexts()) {
    if (text.id == id) return JapaneseInterface() ? text.japanese : text.english;
  }
  ADD_FAILURE() << "no expected text for string " << id;
  return {};
}

}  // namespace tarrowin::testing
