// Load and save of a settings file of 10,000 sections (3 keys each).
// Targets: under 50 ms each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "settings/settings_document.h"
#include "tests/settings/document_contents.h"
#include "tests/settings/settings_bench_file.h"

namespace {

constexpr int kSections = 10000;

// Creates the shared folder when missing (create_directories also succeeds when it exists);
// nothing removes it, so its files stay between runs.
std::filesystem::path BenchFolder() {
  const auto dir = std::filesystem::temp_directory_path() / "tarrowin-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

const std::u16string& LargeFile() {
  // A function-local static, so the file is written once per process, on the first call, and every
  // later call returns the same path.
  static const std::u16string path = [] {
    const auto file = BenchFolder() / "large.ini";
    std::ofstream(file, std::ios::binary) << tarrowin::bench::MakeSettingsText(kSections);
    return file.u16string();
  }();
  return path;
}

// Whether `document` holds exactly the large file's sections, in order,
// each with its three keys and values.
bool HoldsTheLargeFile(const tarrowin::CSettingsDocument& document) {
  using tarrowin::testing_settings::Section;
  const std::vector<Section> contents = tarrowin::testing_settings::Contents(document);
  if (contents.size() != kSections) return false;
  // The bench names and values are ASCII, so widening each byte gives their UTF-16 text.
  const auto wide = [](const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  };
  for (int i = 1; i <= kSections; ++i) {
    const tarrowin::bench::BenchSection s = tarrowin::bench::MakeBenchSection(i);
    const Section expected{wide(s.name),
                           {{u"ProcessName", wide(s.process_name)},
                            {u"CPUCount", wide(s.cpu_count)},
                            {u"CPUMask", wide(s.cpu_mask)}}};
    // Sections are numbered from 1, so section i sits at index i - 1.
    if (contents[i - 1] != expected) return false;
  }
  return true;
}

void BM_LoadSettings(benchmark::State& state) {
  tarrowin::CSettingsDocument document;
  for (auto _ : state) {
    if (document.LoadFile(LargeFile().c_str()) != 1) state.SkipWithError("load failed");
  }
  // Every iteration loads into the same document, so finding exactly kSections sections shows that
  // a load replaces what it held.
  if (!HoldsTheLargeFile(document))
    state.SkipWithError("the load did not give the file's sections");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(LargeFile())));
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state) {
  tarrowin::CSettingsDocument document;
  document.LoadFile(LargeFile().c_str());
  const std::u16string target = (BenchFolder() / "saved.ini").u16string();
  for (auto _ : state) {
    // With 1, saved.ini is replaced rather than appended to, so each iteration writes the same
    // bytes.
    if (document.SaveFile(target.c_str(), nullptr, 1) != 1) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
