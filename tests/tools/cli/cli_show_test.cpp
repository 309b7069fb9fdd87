// tarrowin-cli show over scripted processes: masks are judged and printed
// whole, rules are clamped to every processor the engine may give, and a
// process whose threads span processor groups is shown with the reason it
// is left alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/fake_process_source.h"
#include "tests/files/temp_dir.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_system.h"

namespace tarrowin {
namespace {

using testing::FakeProcess;
using testing::FakeProcessSource;
using testing_files::TempDir;
using testing_files::WriteBytes;

// A rule section of a settings file, without an explicit mask. Appended
// piece by piece: "literal" + std::string trips a false -Wrestrict warning
// of GCC 12 in optimised builds.
std::string Section(int number, const std::string& name, int count) {
  std::string text = "[tarrowin";
  text += std::to_string(number);
  text += "]\nProcessName=";
  text += name;
  text += "\nCPUCount=";
  text += std::to_string(count);
  text += "\nCPUMask=0x00000000\n";
  return text;
}

// The lines written, as ASCII text.
class LinesConsole final : public ICliConsole {
 public:
  void Out(std::u16string_view line) override { out.emplace_back(line.begin(), line.end()); }
  void Error(std::u16string_view line) override { err.emplace_back(line.begin(), line.end()); }
  bool OutputOk() override { return true; }
  std::vector<std::string> out, err;
};

class CliShowTest : public ::testing::Test {
 protected:
  // Each source the program makes lists these processes, this one first.
  int Show(const std::string& rules, const std::vector<FakeProcess>& processes,
           ProcessorSet system) {
    const auto path = dir_.dir() / "rules.ini";
    WriteBytes(path, rules);
    CliProcesses scripted;
    scripted.starts = nullptr;
    scripted.source = [&]() -> std::unique_ptr<IProcessSource> {
      auto source = std::make_unique<FakeProcessSource>();
      source->system_mask = system;
      source->processes = {{.id = CurrentProcessId(), .path = u"C:\\cli.exe", .mask = system}};
      source->processes.insert(source->processes.end(), processes.begin(), processes.end());
      return source;
    };
    return RunCli({u"show", path.u16string()}, console_, scripted);
  }

  TempDir dir_;
  LinesConsole console_;
};

TEST_F(CliShowTest, JudgesAndPrintsWholeMasks) {
  // 64 processors: a rule of 48 is not cut to 32, and a process on eight
  // processors, four of them above 31, is not read as narrowed to four.
  const ProcessorSet all = ~std::uint64_t{0};
  ASSERT_EQ(Show(Section(1, "app.exe", 4) + Section(2, "big.exe", 48),
                 {{.id = 10, .path = u"C:\\app.exe", .mask = 0x0000000F0000000Fu},
                  {.id = 11, .path = u"C:\\big.exe", .mask = all},
                  {.id = 12, .path = u"D:\\app.exe", .mask = 0xF00000000u}},
                 all),
            0)
      << (console_.err.empty() ? "" : console_.err[0]);
  // 64 processors, as the masks and the random choice show them.
  const std::string all64 = "0xffffffffffffffff";
  EXPECT_EQ(console_.out,
            (std::vector<std::string>{"PID\tPATH\tMASK\tSYSTEM\tRULE\tNAME\tNEXT",
                                      std::string("10\tC:\\app.exe\t0x0000000f0000000f\t") + all64 +
                                          "\t1\tapp.exe\trandom 4 of " + all64,
                                      std::string("11\tC:\\big.exe\t") + all64 + "\t" + all64 +
                                          "\t2\tbig.exe\trandom 48 of " + all64,
                                      std::string("12\tD:\\app.exe\t0x0000000f00000000\t") + all64 +
                                          "\t1\tapp.exe\tleave"}));
}

TEST_F(CliShowTest, SaysWhyAProcessSpanningGroupsIsLeftAlone) {
  ASSERT_EQ(Show(Section(1, "app.exe", 2),
                 {{.id = 20, .path = u"C:\\app.exe", .mask = 0xFF, .spans_groups = true},
                  {.id = 21, .path = u"C:\\Apps\\app.exe", .mask = 0xFF, .masks_readable = false}},
                 0xFF),
            0);
  EXPECT_EQ(console_.out,
            (std::vector<std::string>{"PID\tPATH\tMASK\tSYSTEM\tRULE\tNAME\tNEXT",
                                      "20\tC:\\app.exe\t-\t-\t1\tapp.exe\tspans processor groups",
                                      "21\tC:\\Apps\\app.exe\t-\t-\t1\tapp.exe\tskip"}));
}

}  // namespace
}  // namespace tarrowin
