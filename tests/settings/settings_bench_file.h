// The large settings file that the load and save timings use: 10,000 rule
// sections of three keys each, as the program writes them.
#pragma once

#include <cstdio>
#include <string>

namespace tarrowin::bench {

// The name and the three values of section `i` (from 1).
struct BenchSection {
  std::string name, process_name, cpu_count, cpu_mask;
};

inline BenchSection MakeBenchSection(int i) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%08x", (1u << (i % 8 + 1)) - 1);
  return {"tarrowin" + std::to_string(i), "tool" + std::to_string(i) + ".exe",
          std::to_string(i % 8 + 1), mask};
}

inline std::string MakeSettingsText(int sections) {
  std::string text;
  for (int i = 1; i <= sections; ++i) {
    const BenchSection s = MakeBenchSection(i);
    text += "[" + s.name + "]\r\nProcessName=" + s.process_name + "\r\nCPUCount=" + s.cpu_count +
            "\r\nCPUMask=" + s.cpu_mask + "\r\n\r\n";
  }
  return text;
}

}  // namespace tarrowin::bench
