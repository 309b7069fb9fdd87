// The program's menus, dialogs and texts in the interface language: the
// language Windows shows the program in, as the thread's interface language
// says, of the two the program has. Japanese Windows gets the Japanese
// resources, every other Windows the English ones.
#pragma once

#include <windows.h>

#include <string>

namespace tarrowin {

// LANG_JAPANESE (SUBLANG_DEFAULT) when the thread's interface language is
// Japanese, else LANG_ENGLISH (SUBLANG_ENGLISH_US).
LANGID InterfaceLanguage();

// Menu `id` of the program's own module in the interface language; the
// caller owns it. Null when it is missing.
HMENU LoadInterfaceMenu(int id);

// Dialog `id` in the interface language: modal (DialogBoxParamW's result;
// -1 when the template is missing) and modeless (null when missing).
INT_PTR InterfaceDialogBox(HWND owner, int id, DLGPROC procedure, LPARAM parameter);
HWND CreateInterfaceDialog(HWND parent, int id, DLGPROC procedure, LPARAM parameter);

// String `id` of the string table in the interface language; empty when it
// is missing.
std::wstring InterfaceText(UINT id);

}  // namespace tarrowin
