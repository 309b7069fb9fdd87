// Resources looked up by language with FindResourceExW, so the program shows
// one language whole, whatever the loader would pick for each resource.
#include "app/interface_resources.h"

#include "app/interface_language.h"

namespace tarrowin {
namespace {

// The program's own module: the resources are linked into it (and into the
// user-interface tests).
HMODULE Module() { return GetModuleHandleW(nullptr); }

struct ResourceBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// Resource `name` of `type` in the interface language.
ResourceBytes FindInterfaceResource(LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(Module(), type, name, InterfaceLanguage());
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(Module(), found);
  if (loaded == nullptr) return {};
  return {static_cast<const BYTE*>(LockResource(loaded)), SizeofResource(Module(), found)};
}

const DLGTEMPLATE* DialogTemplate(int id) {
  return reinterpret_cast<const DLGTEMPLATE*>(
      FindInterfaceResource(RT_DIALOG, MAKEINTRESOURCEW(id)).data);
}

}  // namespace

LANGID InterfaceLanguage() { return ResourceLanguageFor(GetThreadUILanguage()); }

HMENU LoadInterfaceMenu(int id) {
  const ResourceBytes menu = FindInterfaceResource(RT_MENU, MAKEINTRESOURCEW(id));
  return menu.data != nullptr ? LoadMenuIndirectW(menu.data) : nullptr;
}

INT_PTR InterfaceDialogBox(HWND owner, int id, DLGPROC procedure, LPARAM parameter) {
  const DLGTEMPLATE* dialog = DialogTemplate(id);
  if (dialog == nullptr) return -1;
  return DialogBoxIndirectParamW(Module(), dialog, owner, procedure, parameter);
}

HWND CreateInterfaceDialog(HWND parent, int id, DLGPROC procedure, LPARAM parameter) {
  const DLGTEMPLATE* dialog = DialogTemplate(id);
  if (dialog == nullptr) return nullptr;
  return CreateDialogIndirectParamW(Module(), dialog, parent, procedure, parameter);
}

// A string table block holds 16 strings, each a length in units and that
// many units; string `id` is number id % 16 of block id / 16 + 1.
std::wstring InterfaceText(UINT id) {
  const ResourceBytes block = FindInterfaceResource(RT_STRING, MAKEINTRESOURCEW(id / 16 + 1));
  const auto* units = reinterpret_cast<const WCHAR*>(block.data);
  const std::size_t count = block.size / sizeof(WCHAR);
  std::size_t at = 0;
  for (UINT skip = id % 16; at < count; --skip) {
    const std::size_t length = units[at++];
    if (length > count - at) return {};
    if (skip == 0) return std::wstring(units + at, length);
    at += length;
  }
  return {};
}

}  // namespace tarrowin
