// The processor-mask dialog: one box per processor the system has, ticked
// for the processors of the mask it opens with; on a machine with processor
// classes, a line below the buttons names the efficiency cores.
#include "app/mask_dialog.h"

#include <cstdint>
#include <string>

#include "app/app_context.h"
#include "app/core_class_texts.h"
#include "app/interface_resources.h"
#include "app/resource.h"
#include "app/wide_text.h"

namespace tarrowin {
namespace {

constexpr int kProcessorBoxes = IDC_CPU_LAST - IDC_CPU_FIRST + 1;

// The mask the dialog was opened with, its result when cancelled or closed,
// is kept with its window (DWLP_USER).
std::uint32_t InitialMask(HWND dialog) {
  return static_cast<std::uint32_t>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool HasBit(std::uint32_t mask, int bit) { return (mask >> bit & 1u) != 0; }

// The dialog grows by one line for the note; nothing else moves. In dialog
// units, below the buttons (which end at 150).
constexpr int kNoteGrowth = 12;
constexpr RECT kNote{5, 153, 5 + 175, 153 + 10};

void ShowEfficiencyNote(HWND dialog, const ProcessorClasses& classes) {
  if (!classes.Known()) return;
  const std::u16string heading = ToUtf16(InterfaceText(IDS_EFFICIENCY_CORES));
  const std::u16string note = EfficiencyCoresNote(classes.Efficiency.Low32(), heading);
  if (note.empty()) return;
  RECT growth{0, 0, 0, kNoteGrowth};
  MapDialogRect(dialog, &growth);
  RECT window;
  GetWindowRect(dialog, &window);
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
               window.bottom - window.top + growth.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT units = kNote;
  MapDialogRect(dialog, &units);
  HWND control = CreateWindowExW(
      0, L"Static", AsWide(note.c_str()), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, units.left,
      units.top, units.right - units.left, units.bottom - units.top, dialog,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EFFICIENCY_NOTE)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
  if (control != nullptr) {
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
  }
}

// Boxes of processors that the system lacks stay disabled and unticked,
// whatever the mask holds. No mask shows all of the system's processors.
void OnInit(HWND dialog, std::uint32_t mask) {
  SetWindowLongPtrW(dialog, DWLP_USER, static_cast<LONG_PTR>(mask));
  const std::uint32_t system = CurrentAppContext()->SystemMask;
  const std::uint32_t shown = mask != 0 ? mask : system;
  for (int bit = 0; bit < kProcessorBoxes; ++bit) {
    if (!HasBit(system, bit)) continue;
    HWND box = GetDlgItem(dialog, IDC_CPU_FIRST + bit);
    EnableWindow(box, TRUE);
    if (HasBit(shown, bit)) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  }
  ShowEfficiencyNote(dialog, CurrentAppContext()->Classes);
}

// The ticked processors; all of them, like none, is no explicit mask. Every
// enabled box counts, also those above a processor the system lacks.
std::uint32_t ChosenMask(HWND dialog) {
  std::uint32_t bits = 0;
  for (int bit = 0; bit < kProcessorBoxes; ++bit) {
    HWND box = GetDlgItem(dialog, IDC_CPU_FIRST + bit);
    if (IsWindowEnabled(box) && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      bits |= 1u << bit;
    }
  }
  return bits == CurrentAppContext()->SystemMask ? 0 : bits;
}

}  // namespace

INT_PTR CALLBACK MaskDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInit(dialog, static_cast<std::uint32_t>(lParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, InitialMask(dialog));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_ACCEPT:
          EndDialog(dialog, ChosenMask(dialog));
          return TRUE;
        case IDC_CANCEL:
          EndDialog(dialog, InitialMask(dialog));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace tarrowin
