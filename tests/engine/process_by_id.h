// Tests that ask a process source for whichever process has an id now,
// without the start time a pass would have judged it by.
#pragma once

#include <cstddef>

#include "engine/process_source.h"

namespace tarrowin::testing {

inline std::size_t ReadPathOf(IProcessSource& source, ProcessId id, char16_t* path,
                              std::size_t capacity) {
  ProcessIdentity process{id, 0};
  return source.ReadPath(process, path, capacity);
}

inline int OpenAffinityOf(IProcessSource& source, ProcessId id) {
  ProcessIdentity process{id, 0};
  return source.OpenAffinity(process);
}

}  // namespace tarrowin::testing
