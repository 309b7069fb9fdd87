// Stands in for a Windows command (schtasks, fltmc, powershell, icacls)
// while the logon scripts are tested: copied under the command's name, it
// appends one line to the file named by TARROWIN_RECORD, the name and then
// each argument as the command would parse it, tab-separated, in UTF-8, and
// exits with TARROWIN_EXIT_<NAME> (0 when unset). When TARROWIN_REPLY_<NAME>
// names a UTF-8 file of blocks, each a line ">KEY" and the lines to print,
// it prints the block whose KEY is its first argument (letter case aside),
// else the block ">*", as the real command prints: in the console's code
// page, with CR LF line ends.
// The Windows headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cwctype>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Environment(const std::wstring& name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(name.c_str(), value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

std::wstring Wide(const std::string& text, UINT codePage) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The block of the reply file for `key`, else the one for "*".
std::wstring ReplyFor(const std::wstring& replies, const std::wstring& key) {
  std::wstring found, fallback;
  bool inFound = false, inFallback = false;
  size_t start = 0;
  const std::wstring text = Wide(ReadFileBytes(replies), CP_UTF8);
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    start = end + 1;
    if (!line.empty() && line[0] == L'>') {
      inFound = Lower(line.substr(1)) == Lower(key);
      inFallback = line.substr(1) == L"*";
      continue;
    }
    if (inFound) found += line + L"\r\n";
    if (inFallback) fallback += line + L"\r\n";
  }
  return found.empty() ? fallback : found;
}

// A console's code page is the OEM one unless changed; without a console
// (as under Wine, run from a shell) the OEM code page stands in for it.
void Print(const std::wstring& text) {
  if (text.empty()) return;
  const UINT codePage = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetOEMCP();
  const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
            nullptr);
}

// "C:\stubs\schtasks.exe" gives "schtasks".
std::wstring CommandName() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.find_last_of(L'.'));
  for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
  return name;
}

}  // namespace

int wmain() {
  const std::wstring name = CommandName();
  std::wstring line = name;
  std::wstring first;
  int count = 0;
  if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) line += L"\t" + std::wstring(arguments[i]);
    if (count > 1) first = arguments[1];
    LocalFree(arguments);
  }
  const std::string record = Utf8(line) + "\n";
  const std::wstring path = Environment(L"TARROWIN_RECORD");
  if (!path.empty()) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  std::wstring upperName = name;
  for (auto& c : upperName) c = static_cast<wchar_t>(std::towupper(c));
  const std::wstring replies = Environment(L"TARROWIN_REPLY_" + upperName);
  if (!replies.empty()) Print(ReplyFor(replies, first));
  std::wstring exitName = L"TARROWIN_EXIT_" + name;
  for (auto& c : exitName) c = static_cast<wchar_t>(std::towupper(c));
  const std::wstring code = Environment(exitName);
  return code.empty() ? 0 : _wtoi(code.c_str());
}
