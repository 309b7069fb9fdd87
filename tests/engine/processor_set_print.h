// How tests print a processor set when an expectation fails: as the mask it
// is, in hexadecimal, from its highest word down.
#pragma once

#include <iomanip>
#include <ios>
#include <ostream>

#include "engine/processor_set.h"

namespace tarrowin {

inline void PrintTo(const ProcessorSet& processors, std::ostream* out) {
  const std::ios_base::fmtflags flags = out->flags();
  const char fill = out->fill();
  int top = processors.Highest() / ProcessorSet::kWordBits;
  if (top < 0) top = 0;
  *out << "0x" << std::hex;
  for (int index = top; index >= 0; --index) {
    if (index != top) *out << "'" << std::setw(16) << std::setfill('0');
    *out << processors.Word(index);
  }
  out->flags(flags);
  out->fill(fill);
}

}  // namespace tarrowin
