// Entry function of tarrowin-cli on Windows: UTF-16 arguments; lines go to
// a console as UTF-16 text, and to a file or pipe as UTF-8.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "settings/utf8.h"
#include "tools/cli/cli_commands.h"

namespace {

// Each stream has its own lock, so that notices on standard error never wait
// behind a stalled standard output.
class CStdConsole final : public tarrowin::ICliConsole {
 public:
  void Out(std::u16string_view line) override {
    const std::lock_guard lock(out_mutex_);
    if (!Write(STD_OUTPUT_HANDLE, line)) out_ok_ = false;
  }
  void Error(std::u16string_view line) override {
    const std::lock_guard lock(error_mutex_);
    Write(STD_ERROR_HANDLE, line);
  }
  bool OutputOk() override { return out_ok_; }

 private:
  static bool Write(DWORD which, std::u16string_view line) {
    // Windows line ends, also inside the help text.
    std::u16string text;
    for (const char16_t c : line) {
      if (c == u'\n') text += u'\r';
      text += c;
    }
    text += u"\r\n";
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
      DWORD written = 0;
      return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr) &&
             written == text.size();
    }
    std::string bytes(text.size() * 3 + 2, '\0');
    const int length =
        tarrowin::WideToUtf8(bytes.data(), text.c_str(), static_cast<int>(bytes.size()));
    bytes.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    DWORD written = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  std::mutex out_mutex_, error_mutex_;
  std::atomic<bool> out_ok_{true};
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg(argv[i]);
    args.emplace_back(arg.begin(), arg.end());
  }
  // Never destroyed: a change line stuck in a write outlives wmain.
  static CStdConsole* const console = new CStdConsole;
  return tarrowin::RunCli(args, *console);
}
