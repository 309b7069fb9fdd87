// The common file dialogs.
#include "app/file_chooser.h"

#include <commdlg.h>

#include <array>

#include "app/file_filters.h"
#include "app/interface_resources.h"
#include "app/modal_windows.h"
#include "app/resource.h"
#include "app/wide_text.h"

namespace tarrowin {
namespace {

// File-name buffer in UTF-16 units, the terminator included.
constexpr DWORD kPathCapacity = 2048;

// The full structure, as the system has always accepted it.
static_assert(sizeof(void*) != 4 || sizeof(OPENFILENAMEW) == 88);

}  // namespace

int ChooseFile(HWND owner, UINT title, UINT kind, const char16_t* pattern, std::wstring& path,
               bool open) {
  const std::wstring titleText = InterfaceText(title);
  const std::wstring kindText = InterfaceText(kind);
  const std::wstring allFiles = InterfaceText(IDS_ALL_FILES);
  const std::u16string filter =
      FilterText({AsUtf16(kindText.c_str()), pattern}, AsUtf16(allFiles.c_str()));
  std::array<wchar_t, kPathCapacity> file{};
  lstrcpynW(file.data(), path.c_str(), kPathCapacity);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.hInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
  dialog.lpstrFilter = AsWide(filter.c_str());
  dialog.nFilterIndex = 0;  // the first pair
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathCapacity;
  dialog.lpstrTitle = titleText.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (open ? OFN_FILEMUSTEXIST : 0);
  BOOL chosen;
  {
    const CModalScope modal;
    chosen = open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  }
  if (!chosen) return 0;
  path = file.data();
  return 1;
}

}  // namespace tarrowin
