// Entry function of tarrowin-cli on POSIX: arguments arrive as UTF-8, and
// lines leave as UTF-8.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "settings/utf8.h"
#include "settings/utf8_strict.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_lines.h"

namespace {

std::string Utf8(std::u16string_view line) {
  const std::u16string text(line);
  std::string out(text.size() * 3 + 2, '\0');
  const int length = tarrowin::WideToUtf8(out.data(), text.c_str(), static_cast<int>(out.size()));
  out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return out + '\n';
}

// Writes with write(2) rather than stdio: a write that a reader leaves
// stuck holds no stream lock that the end of the process would wait for.
// Each stream has its own lock, so that notices on standard error never wait
// behind a stalled standard output.
class CStdConsole final : public tarrowin::ICliConsole {
 public:
  void Out(std::u16string_view line) override {
    const std::lock_guard lock(out_mutex_);
    if (!WriteAll(STDOUT_FILENO, Utf8(line))) out_ok_ = false;
  }
  void Error(std::u16string_view line) override {
    const std::lock_guard lock(error_mutex_);
    WriteAll(STDERR_FILENO, Utf8(line));
  }
  bool OutputOk() override { return out_ok_; }

 private:
  static bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += static_cast<std::size_t>(written);
    }
    return true;
  }

  std::mutex out_mutex_, error_mutex_;
  std::atomic<bool> out_ok_{true};
};

}  // namespace

int main(int argc, char** argv) {
  // Never destroyed: a change line stuck in a write outlives main.
  static CStdConsole* const the_console = new CStdConsole;
  CStdConsole& console = *the_console;
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg(argv[i]);
    // A name that is not UTF-8 cannot be told apart from another one.
    std::u16string wide(arg.size() + 1, u'\0');
    const auto units = tarrowin::DecodeUtf8Exactly(arg, wide.data(), wide.size());
    if (!units) {
      console.Error(
          tarrowin::Ascii("tarrowin-cli: argument " + std::to_string(i) + " is not UTF-8 text"));
      return 1;
    }
    wide.resize(*units);
    args.push_back(std::move(wide));
  }
  return tarrowin::RunCli(args, console);
}
