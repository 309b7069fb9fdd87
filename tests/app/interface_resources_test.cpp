// The resources of both languages, as stored: every menu, dialog and text
// is there in Japanese and in English with the same ids, commands and
// controls; the Japanese ones are exactly those the program has always
// had; the English texts are the ones listed in interface_texts.h and fit
// their controls.

// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/resource.h"
#include "tests/app/dialog_template.h"
#include "tests/app/interface_texts.h"

namespace tarrowin::testing {
namespace {

constexpr int kMenus[] = {IDR_MAIN_MENU, IDR_TRAY_MENU};
constexpr int kDialogs[] = {IDD_RULE_LIST, IDD_RULE_EDIT, IDD_CPU_MASK};

std::string ResourceBytes(LPCWSTR type, LPCWSTR name, WORD language) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceExW(module, type, name, language);
  if (found == nullptr) return {};
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(data, SizeofResource(module, found));
}

HMENU LoadMenuIn(int id, WORD language) {
  const std::string bytes = ResourceBytes(RT_MENU, MAKEINTRESOURCEW(id), language);
  return bytes.empty() ? nullptr : LoadMenuIndirectW(bytes.data());
}

// String `id` of the string table in `language`; "<missing>" when the
// block or the string is not there.
std::wstring StringIn(UINT id, WORD language) {
  const std::string block = ResourceBytes(RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  std::wstring units(block.size() / 2, L'\0');
  std::memcpy(units.data(), block.data(), units.size() * 2);
  std::size_t at = 0;
  for (UINT i = 0; i < 16 && at < units.size(); ++i) {
    const std::size_t length = units[at++];
    if (i == id % 16) return length > 0 ? units.substr(at, length) : L"<missing>";
    at += length;
  }
  return L"<missing>";
}

bool HasAccelerator(const std::wstring& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'&' && text[i + 1] != L'&') return true;
  }
  return false;
}

// Menu texts, depth first, with the menu's structure: "id state" for an
// item, "popup" and "end" around a submenu, "separator".
void MenuShape(HMENU menu, std::vector<std::wstring>& shape, std::vector<std::wstring>& texts) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, i, TRUE, &info));
    if (info.fType & MFT_SEPARATOR) {
      shape.push_back(L"separator");
      continue;
    }
    texts.push_back(text);
    const std::wstring accelerator = HasAccelerator(text) ? L" &" : L"";
    if (info.hSubMenu != nullptr) {
      shape.push_back(L"popup" + accelerator);
      MenuShape(info.hSubMenu, shape, texts);
      shape.push_back(L"end");
    } else {
      shape.push_back(std::to_wstring(info.wID) + L" " + std::to_wstring(info.fState) +
                      accelerator);
    }
  }
}

TEST(InterfaceResourcesTest, MenusHaveTheSameItemsInBothLanguages) {
  for (int id : kMenus) {
    SCOPED_TRACE(::testing::Message() << "menu " << id);
    HMENU japanese = LoadMenuIn(id, kJapanese);
    HMENU english = LoadMenuIn(id, kEnglish);
    ASSERT_NE(japanese, nullptr);
    ASSERT_NE(english, nullptr);
    std::vector<std::wstring> japaneseShape, englishShape, japaneseTexts, englishTexts;
    MenuShape(japanese, japaneseShape, japaneseTexts);
    MenuShape(english, englishShape, englishTexts);
    EXPECT_EQ(englishShape, japaneseShape);
    for (const std::wstring& text : englishTexts) EXPECT_FALSE(text.empty());
    DestroyMenu(japanese);
    DestroyMenu(english);
  }
}

TEST(InterfaceResourcesTest, EnglishMenuTexts) {
  const std::vector<std::vector<std::wstring>> expected = {
      {L"&File", L"&Open Settings File...", L"&Save Settings to File...", L"E&xit", L"&Edit",
       L"Add Item...", L"&Edit Item...", L"&Delete Item", L"&Check Cycle", L"&Normal", L"&Long",
       L"&Stop"},
      {L"Menu Items", L"&Normal", L"&Long", L"&Stop", L"&Restore", L"E&xit"}};
  for (int i = 0; i < 2; ++i) {
    HMENU english = LoadMenuIn(kMenus[i], kEnglish);
    ASSERT_NE(english, nullptr);
    std::vector<std::wstring> shape, texts;
    MenuShape(english, shape, texts);
    EXPECT_EQ(texts, expected[i]);
    DestroyMenu(english);
  }
}

// The controls that the code reaches by id, in tab order, with their class
// and style; a static text without an id may differ between the languages.
std::vector<std::wstring> ControlShape(const DialogTemplate& dialog) {
  std::vector<std::wstring> shape;
  for (const DialogItem& item : dialog.items) {
    if (item.id == -1 || item.id == 0xFFFF) continue;
    shape.push_back(std::to_wstring(item.id) + L" " + item.windowClass + L" " +
                    std::to_wstring(item.style) + (HasAccelerator(item.text) ? L" &" : L""));
  }
  return shape;
}

TEST(InterfaceResourcesTest, DialogsHaveTheSameControlsInBothLanguages) {
  for (int id : kDialogs) {
    SCOPED_TRACE(::testing::Message() << "dialog " << id);
    DialogTemplate japanese, english;
    ASSERT_TRUE(LoadDialogTemplate(id, japanese, kJapanese));
    ASSERT_TRUE(LoadDialogTemplate(id, english, kEnglish));
    EXPECT_EQ(english.style, japanese.style);
    EXPECT_EQ(english.caption.empty(), japanese.caption.empty());
    EXPECT_EQ(ControlShape(english), ControlShape(japanese));
    EXPECT_EQ(english.font, L"MS Shell Dlg");
    EXPECT_EQ(english.pointSize, 8);
    for (const DialogItem& item : english.items) {
      // Every control lies inside its dialog.
      EXPECT_GE(item.x, 0) << item.id;
      EXPECT_GE(item.y, 0) << item.id;
      EXPECT_LE(item.x + item.cx, english.cx) << item.id;
      EXPECT_LE(item.y + item.cy, english.cy) << item.id;
    }
  }
}

// The rule list fills the main window's 640 x 300 pixel client area with
// the English dialog font's base units (6 x 13 pixels at 96 dots per inch
// for 8-point "MS Shell Dlg"), as the Japanese one does with its own.
TEST(InterfaceResourcesTest, EnglishRuleListFitsTheMainWindow) {
  DialogTemplate english;
  ASSERT_TRUE(LoadDialogTemplate(IDD_RULE_LIST, english, kEnglish));
  EXPECT_LE(english.cx * 6 / 4, 640);
  EXPECT_LE(english.cy * 13 / 8, 300);
  EXPECT_GE(english.cx * 6 / 4, 630);
  EXPECT_GE(english.cy * 13 / 8, 290);
}

struct DialogTexts {
  int id;
  std::wstring caption;
  std::vector<std::wstring> texts;  // every control's, in order
};

TEST(InterfaceResourcesTest, EnglishDialogTexts) {
  std::vector<std::wstring> mask = {L"Choose the processors the program may run on."};
  for (int n = 1; n <= 32; ++n) {
    mask.push_back((n < 10 ? L"CPU 0" : L"CPU ") + std::to_wstring(n));
  }
  mask.insert(mask.end(), {L"&OK", L"&Cancel"});
  const std::vector<DialogTexts> expected = {
      {IDD_RULE_LIST,
       L"",
       {L"Limited programs:", L"", L"&Add...", L"&Edit...", L"&Delete", L"E&xit"}},
      {IDD_RULE_EDIT,
       L"",
       {L"Program to limit (file name or full path):", L"", L"B&rowse...", L"Number of cores:", L"",
        L"CPU mask:", L"", L"&Set...", L"Enable the core &limit", L"", L"&Cancel"}},
      {IDD_CPU_MASK, L"Set CPU Mask", mask},
  };
  for (const DialogTexts& dialog : expected) {
    SCOPED_TRACE(::testing::Message() << "dialog " << dialog.id);
    DialogTemplate english;
    ASSERT_TRUE(LoadDialogTemplate(dialog.id, english, kEnglish));
    EXPECT_EQ(english.caption, dialog.caption);
    std::vector<std::wstring> texts;
    for (const DialogItem& item : english.items) texts.push_back(item.text);
    EXPECT_EQ(texts, dialog.texts);
  }
}

BOOL CALLBACK AddBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks) {
  reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(
      static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
  return TRUE;
}

// Every block of the string table is in both languages, with the same
// strings, and the tests know every one of them.
TEST(InterfaceResourcesTest, EveryTextIsInBothLanguages) {
  std::set<UINT> known;
  for (const InterfaceText& text : InterfaceTexts()) {
    SCOPED_TRACE(::testing::Message() << "string " << text.id);
    known.insert(text.id);
    EXPECT_EQ(StringIn(text.id, kJapanese), text.japanese);
    EXPECT_EQ(StringIn(text.id, kEnglish), text.english);
  }
  std::vector<UINT> blocks;
  EnumResourceNamesW(GetModuleHandleW(nullptr), RT_STRING, AddBlock,
                     reinterpret_cast<LONG_PTR>(&blocks));
  ASSERT_FALSE(blocks.empty());
  for (UINT block : blocks) {
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      const bool japanese = StringIn(id, kJapanese) != L"<missing>";
      const bool english = StringIn(id, kEnglish) != L"<missing>";
      EXPECT_EQ(english, japanese) << "string " << id;
      EXPECT_EQ(known.count(id) != 0, japanese) << "string " << id;
    }
  }
}

// FNV-1a, 64 bits: enough to tell whether a resource changed by one byte.
std::uint64_t Fingerprint(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

// The Japanese menus and dialogs are byte for byte those the program has
// always had. A deliberate change to one of them changes its fingerprint
// here as well.
TEST(InterfaceResourcesTest, JapaneseMenusAndDialogsAreAsBefore) {
  struct Stored {
    LPCWSTR type;
    int id;
    std::size_t size;
    std::uint64_t fingerprint;
  };
  const Stored stored[] = {
      {RT_MENU, IDR_MAIN_MENU, 290, 0x3f0fc4d2ab66c6f4u},
      {RT_MENU, IDR_TRAY_MENU, 134, 0x8bcaf7beebbee01cu},
      {RT_DIALOG, IDD_RULE_LIST, 340, 0x4ce2382dea59e546u},
      {RT_DIALOG, IDD_RULE_EDIT, 666, 0x71b7d02bcfddf7a6u},
      {RT_DIALOG, IDD_CPU_MASK, 1658, 0xab2bab9779ddae7fu},
  };
  for (const Stored& resource : stored) {
    const std::string bytes =
        ResourceBytes(resource.type, MAKEINTRESOURCEW(resource.id), kJapanese);
    EXPECT_EQ(bytes.size(), resource.size) << resource.id;
    EXPECT_EQ(Fingerprint(bytes), resource.fingerprint)
        << resource.id << ": 0x" << std::hex << Fingerprint(bytes);
  }
}

}  // namespace
}  // namespace tarrowin::testing
