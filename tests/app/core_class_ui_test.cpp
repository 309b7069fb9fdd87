// Processor classes in the user interface, in process and in the interface
// language: the editor's class choice (made when the editor opens, in the
// row of the enable check box, with every control of the template where the
// template puts it), the class it stores and the list shows, and the mask
// dialog's note of the efficiency cores on a machine that has them. These
// tests run in Japanese with the others, and once more in English.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "app/interface_resources.h"
#include "app/mask_dialog.h"
#include "app/resource.h"
#include "tests/app/dialog_template.h"
#include "tests/app/fake_processes.h"
#include "tests/app/interface_texts.h"
#include "tests/app/modal_driver.h"
#include "tests/app/shell_fixture.h"

namespace tarrowin::testing {
namespace {

WORD ProcessLanguage() { return JapaneseInterface() ? kJapanese : kEnglish; }

RECT ChildRect(HWND dialog, HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT DialogUnits(HWND dialog, short x, short y, short cx, short cy) {
  RECT rect{x, y, x + cx, y + cy};
  MapDialogRect(dialog, &rect);
  return rect;
}

// The children of `dialog` in tab (z) order, with their places.
struct Placed {
  int id;
  RECT rect;
};
std::vector<Placed> Children(HWND dialog) {
  std::vector<Placed> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back({GetDlgCtrlID(child), ChildRect(dialog, child)});
  }
  return children;
}

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The children of template `id` in the interface language as the dialog
// manager places them, with nothing added.
std::vector<Placed> TemplateLayout(HWND owner, int id) {
  HWND plain = CreateInterfaceDialog(owner, id, PlainDialog, 0);
  if (plain == nullptr) return {};
  std::vector<Placed> children = Children(plain);
  DestroyWindow(plain);
  return children;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != FALSE;
}

std::wstring ListItem(HWND list, int index) {
  wchar_t text[128] = {};
  SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

int TextWidth(HWND window, const std::wstring& text) {
  HDC dc = GetDC(window);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

void Choose(HWND editor, CoreClass value) {
  SendDlgItemMessageW(editor, IDC_CORE_CLASS, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

CoreClass Shown(HWND editor) {
  return static_cast<CoreClass>(SendDlgItemMessageW(editor, IDC_CORE_CLASS, CB_GETCURSEL, 0, 0));
}

class CoreClassUiTest : public ShellTest {
 protected:
  void PretendSystem(std::uint32_t mask, ProcessorClasses classes = {}) {
    Context().SystemMask = mask;
    Context().SystemCPUCount = std::popcount(mask);
    Context().Classes = classes;
  }

  bool Open(ModalDriver& driver, int row) {
    if (row < 0) return driver.Run(ListDialog(), WM_COMMAND, IDC_LIST_ADD);
    SelectRow(row);
    return driver.Run(ListDialog(), WM_COMMAND, IDC_LIST_MODIFY);
  }

  // The mask dialog as the editor opens it, handed to `look` before it is
  // cancelled.
  void OpenMaskDialog(const ModalDriver::Action& look) {
    ModalDriver driver;
    driver.Expect(WindowTextOfMaskDialog(), [&](HWND dialog) {
      look(dialog);
      Click(dialog, IDC_CANCEL);
    });
    InterfaceDialogBox(MainWindow(), IDD_CPU_MASK, MaskDlgProc, 0);
    EXPECT_EQ(driver.Pending(), 0u);
  }

  static std::wstring WindowTextOfMaskDialog() {
    DialogTemplate mask;
    LoadDialogTemplate(IDD_CPU_MASK, mask, ProcessLanguage());
    return mask.caption;
  }

  const std::vector<LimitRule>& Rules() { return *Context().MasterRules; }
};

TEST_F(CoreClassUiTest, EditorShowsTheChoiceBesideTheCheckBoxAndMovesNothing) {
  ExpectTheLocalesLanguage();
  DialogTemplate editorTemplate;
  ASSERT_TRUE(LoadDialogTemplate(IDD_RULE_EDIT, editorTemplate, ProcessLanguage()));
  ModalDriver driver;
  driver.Expect(Expected(IDS_ADD_CAPTION), [&](HWND editor) {
    HWND label = GetDlgItem(editor, IDC_CORE_CLASS_LABEL);
    HWND list = GetDlgItem(editor, IDC_CORE_CLASS);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(WindowText(label), Expected(IDS_CORE_CLASS_LABEL));
    const UINT items[] = {IDS_CORE_CLASS_ANY, IDS_CORE_CLASS_EFFICIENCY,
                          IDS_CORE_CLASS_PERFORMANCE};
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ListItem(list, i), Expected(items[i]));
    EXPECT_EQ(Shown(editor), CoreClass::kAny);

    // The dialog and every control of its template stay as the template
    // has them: the controls in the same order and places as in the bare
    // template.
    RECT client{};
    GetClientRect(editor, &client);
    const RECT whole = DialogUnits(editor, 0, 0, editorTemplate.cx, editorTemplate.cy);
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);
    std::vector<Placed> kept;
    for (const Placed& child : Children(editor)) {
      if (child.id != IDC_CORE_CLASS && child.id != IDC_CORE_CLASS_LABEL) kept.push_back(child);
    }
    const std::vector<Placed> plain = TemplateLayout(editor, IDD_RULE_EDIT);
    ASSERT_EQ(kept.size(), editorTemplate.items.size());
    ASSERT_EQ(kept.size(), plain.size());
    std::vector<RECT> others;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].id, plain[i].id) << i;
      EXPECT_TRUE(EqualRect(&kept[i].rect, &plain[i].rect)) << "control " << kept[i].id;
      others.push_back(kept[i].rect);
    }

    // In the check box's row, left of it, within the dialog and clear of
    // every other control; wide enough for its longest item.
    const RECT check = ChildRect(editor, GetDlgItem(editor, IDC_LIMIT_ENABLED));
    const RECT name = ChildRect(editor, GetDlgItem(editor, IDC_PROGRAM_NAME));
    for (HWND made : {label, list}) {
      const RECT rect = ChildRect(editor, made);
      EXPECT_LE(rect.right, check.left);
      EXPECT_GE(rect.left, name.left);
      EXPECT_LT(rect.top, check.bottom);
      EXPECT_GT(rect.bottom, check.top);
      EXPECT_LE(rect.bottom, client.bottom);
      for (const RECT& other : others) EXPECT_FALSE(Overlap(rect, other));
    }
    const RECT listRect = ChildRect(editor, list);
    const RECT labelRect = ChildRect(editor, label);
    EXPECT_LE(labelRect.right, listRect.left);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(list, &info));
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(TextWidth(list, ListItem(list, i)), info.rcItem.right - info.rcItem.left)
          << "item " << i;
    }
    std::wstring labelText = Expected(IDS_CORE_CLASS_LABEL);
    std::erase(labelText, L'&');
    EXPECT_LE(TextWidth(label, labelText), labelRect.right - labelRect.left);

    // In the tab order after the mask button, before the check box.
    EXPECT_EQ(GetNextDlgTabItem(editor, GetDlgItem(editor, IDC_SET_MASK), FALSE), list);
    EXPECT_EQ(GetNextDlgTabItem(editor, list, FALSE), GetDlgItem(editor, IDC_LIMIT_ENABLED));
    Click(editor, IDC_CANCEL);
  });
  ASSERT_TRUE(Open(driver, -1));
}

TEST_F(CoreClassUiTest, AddingStoresTheChosenClassAndTheListShowsIt) {
  PretendSystem(0xFF);
  ModalDriver driver;
  driver.Expect(Expected(IDS_ADD_CAPTION), [&](HWND editor) {
    SetDlgItemTextW(editor, IDC_PROGRAM_NAME, L"C:\\Backup\\*");
    SetDlgItemTextW(editor, IDC_CORE_COUNT, L"2");
    Choose(editor, CoreClass::kEfficiency);
    Click(editor, IDC_ACCEPT);
  });
  ASSERT_TRUE(Open(driver, -1));
  const std::vector<LimitRule> stored = {{u"C:\\Backup\\*", 2, 0, CoreClass::kEfficiency}};
  EXPECT_EQ(Rules(), stored);
  EXPECT_EQ(CellText(0, 0), L"C:\\Backup\\*");
  EXPECT_EQ(CellText(0, 1), L"2 (" + Expected(IDS_CORES_EFFICIENCY) + L")");
}

TEST_F(CoreClassUiTest, EditingShowsTheClassKeepsItAndChangesIt) {
  PretendSystem(0xFF);
  AddRule({u"a.exe", 1, 0});
  AddRule({u"b.exe", -3, 0, CoreClass::kPerformance});
  EXPECT_EQ(CellText(0, 1), L"1");
  EXPECT_EQ(CellText(1, 1), L"3 (" + Expected(IDS_CORES_PERFORMANCE) + L")");
  CoreClass seen = CoreClass::kAny;
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_EDIT_CAPTION), [&](HWND editor) {
      seen = Shown(editor);
      SetDlgItemTextW(editor, IDC_CORE_COUNT, L"4");
      Click(editor, IDC_ACCEPT);
    });
    ASSERT_TRUE(Open(driver, 1));
  }
  EXPECT_EQ(seen, CoreClass::kPerformance);
  EXPECT_EQ(Rules().at(1), (LimitRule{u"b.exe", -4, 0, CoreClass::kPerformance}));
  {
    ModalDriver driver;
    driver.Expect(Expected(IDS_EDIT_CAPTION), [&](HWND editor) {
      seen = Shown(editor);
      Choose(editor, CoreClass::kAny);
      Click(editor, IDC_ACCEPT);
    });
    ASSERT_TRUE(Open(driver, 1));
  }
  EXPECT_EQ(seen, CoreClass::kPerformance);
  EXPECT_EQ(Rules().at(1), (LimitRule{u"b.exe", -4, 0}));
  EXPECT_EQ(CellText(1, 1), L"4");
}

TEST_F(CoreClassUiTest, TheEngineDrawsFromTheClassTheEditorStored) {
  PretendSystem(0xF);
  FakeEngine engine(Context(), {u"C:\\x\\tool.exe"});
  Context().Engine->SetProcessorClasses({0x3, 0xC});
  ModalDriver driver;
  driver.Expect(Expected(IDS_ADD_CAPTION), [&](HWND editor) {
    SetDlgItemTextW(editor, IDC_PROGRAM_NAME, L"tool.exe");
    SetDlgItemTextW(editor, IDC_CORE_COUNT, L"1");
    Choose(editor, CoreClass::kEfficiency);
    Click(editor, IDC_ACCEPT);
  });
  ASSERT_TRUE(Open(driver, -1));
  const auto narrowed = engine.Pass();
  ASSERT_EQ(narrowed.size(), 1u);
  EXPECT_EQ(std::popcount(narrowed.at(0)), 1);
  EXPECT_EQ(narrowed.at(0) & ~0xCu, 0u);
}

TEST_F(CoreClassUiTest, MaskDialogNamesTheEfficiencyCoresWhereThereAreClasses) {
  ExpectTheLocalesLanguage();
  DialogTemplate maskTemplate;
  ASSERT_TRUE(LoadDialogTemplate(IDD_CPU_MASK, maskTemplate, ProcessLanguage()));
  // Without classes: no note, the dialog as its template has it.
  PretendSystem(0xFF);
  OpenMaskDialog([&](HWND dialog) {
    EXPECT_EQ(GetDlgItem(dialog, IDC_EFFICIENCY_NOTE), nullptr);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.bottom, DialogUnits(dialog, 0, 0, 0, maskTemplate.cy).bottom);
  });
  // Performance cores 0-3, efficiency cores 4-7: the note below the
  // buttons, in a dialog one line taller.
  PretendSystem(0xFF, {0x0F, 0xF0});
  OpenMaskDialog([&](HWND dialog) {
    HWND note = GetDlgItem(dialog, IDC_EFFICIENCY_NOTE);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(WindowText(note), Expected(IDS_EFFICIENCY_CORES) + L": CPU 05-08");
    EXPECT_TRUE(IsWindowVisible(note));
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_GT(client.bottom, DialogUnits(dialog, 0, 0, 0, maskTemplate.cy).bottom);
    const RECT rect = ChildRect(dialog, note);
    EXPECT_GE(rect.top, ChildRect(dialog, GetDlgItem(dialog, IDC_ACCEPT)).bottom);
    EXPECT_LE(rect.bottom, client.bottom);
    EXPECT_LE(TextWidth(note, WindowText(note)), rect.right - rect.left);
    // The boxes are those of the machine, as without classes.
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_CPU_FIRST + bit)));
    }
  });
}

}  // namespace
}  // namespace tarrowin::testing
