// One limit rule: which program, how many cores of which kind, which
// processors. The user
// interface keeps the master list; the engine works on a copy of it.
#pragma once

#include <cstdint>
#include <string>

namespace tarrowin {

// The kind of processor a rule's cores are drawn from on a machine with
// performance and efficiency cores (processor_classes.h). On a machine
// without them every class draws from all processors, and a rule keeps its
// class for the machines that have them.
enum class CoreClass { kAny, kEfficiency, kPerformance };

struct LimitRule {
  // A bare executable file name ("tool.exe") or a full path; compared
  // without regard to letter case. A name holding `*` or `?` is a pattern
  // (name_pattern.h).
  std::u16string ProcessName;
  // Greater than 0: enabled, allowing that many cores. 0 or less: disabled;
  // the magnitude is the count shown to the user.
  std::int32_t CPUCount = 0;
  // 0: the engine chooses the cores; else an explicit processor mask (bit n
  // = logical processor n).
  std::uint32_t CPUMask = 0;
  // The processors a random choice takes: any of them, or only those of one
  // class. An explicit mask wins over the class.
  CoreClass CPUClass = CoreClass::kAny;

  bool operator==(const LimitRule&) const = default;
};

}  // namespace tarrowin
