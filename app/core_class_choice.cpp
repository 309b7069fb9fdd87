// The core class choice of the rule editor, laid out for the texts and the
// font of the interface language: the list as wide as its longest item,
// ending a little before the check box, and the label right-aligned before
// it, from the left margin of the program name's field.
#include "app/core_class_choice.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/interface_resources.h"
#include "app/resource.h"

namespace tarrowin {
namespace {

// The items in the order of the CoreClass values.
constexpr std::array<UINT, 3> kItems{IDS_CORE_CLASS_ANY, IDS_CORE_CLASS_EFFICIENCY,
                                     IDS_CORE_CLASS_PERFORMANCE};

// Dialog units between the list and the check box, and between the label
// and the list, as Windows spaces related controls.
constexpr int kGapUnits = 4;
constexpr int kLabelGapUnits = 3;

RECT ChildRect(HWND dialog, int id) {
  RECT rect{};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Width in pixels of `text` in the dialog's font, without accelerator marks.
int TextWidth(HWND dialog, std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return 0;
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  return size.cx;
}

HWND MakeControl(HWND dialog, HWND after, const wchar_t* windowClass, const std::wstring& text,
                 DWORD style, int id) {
  HWND control = CreateWindowExW(
      0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  if (control == nullptr) return nullptr;
  SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  // Where the tab order and the label's accelerator want it.
  SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return control;
}

// The label and the list in the row of the check box, left of it.
void PlaceChoice(HWND dialog, HWND label, HWND list, const std::wstring& labelText,
                 int widestItem) {
  // Both widths in one call: left is the label's gap, right the list's.
  RECT gap{kLabelGapUnits, 0, kGapUnits, 0};
  MapDialogRect(dialog, &gap);
  const int labelGap = gap.left;
  const RECT check = ChildRect(dialog, IDC_LIMIT_ENABLED);
  const RECT name = ChildRect(dialog, IDC_PROGRAM_NAME);
  // The list's own height once its font is set; the drop-down below it
  // shows every item.
  RECT closed{};
  GetWindowRect(list, &closed);
  const int listHeight = closed.bottom - closed.top;
  const int listWidth = widestItem + GetSystemMetrics(SM_CXVSCROLL) + 2 * gap.right;
  const int listRight = check.left - gap.right;
  const int listLeft =
      std::max<int>(listRight - listWidth, name.left + TextWidth(dialog, labelText) + labelGap);
  const int middle = (check.top + check.bottom) / 2;
  const int itemHeight = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
  SetWindowPos(list, nullptr, listLeft, middle - listHeight / 2, listRight - listLeft,
               listHeight + (static_cast<int>(kItems.size()) + 1) * itemHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(label, nullptr, name.left, check.top, listLeft - labelGap - name.left,
               check.bottom - check.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void ShowCoreClassChoice(HWND dialog, CoreClass value) {
  HWND list = GetDlgItem(dialog, IDC_CORE_CLASS);
  if (list == nullptr) {
    const std::wstring labelText = InterfaceText(IDS_CORE_CLASS_LABEL);
    HWND label = MakeControl(dialog, GetDlgItem(dialog, IDC_SET_MASK), L"Static", labelText,
                             SS_RIGHT, IDC_CORE_CLASS_LABEL);
    list = MakeControl(dialog, label, L"ComboBox", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                       IDC_CORE_CLASS);
    if (label == nullptr || list == nullptr) return;
    int widest = 0;
    for (const UINT item : kItems) {
      const std::wstring text = InterfaceText(item);
      widest = std::max(widest, TextWidth(dialog, text));
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    PlaceChoice(dialog, label, list, labelText, widest);
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

CoreClass ChosenCoreClass(HWND dialog) {
  switch (SendDlgItemMessageW(dialog, IDC_CORE_CLASS, CB_GETCURSEL, 0, 0)) {
    case static_cast<LRESULT>(CoreClass::kEfficiency):
      return CoreClass::kEfficiency;
    case static_cast<LRESULT>(CoreClass::kPerformance):
      return CoreClass::kPerformance;
    default:
      return CoreClass::kAny;
  }
}

}  // namespace tarrowin
