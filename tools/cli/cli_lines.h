// The lines tarrowin-cli writes: tab-separated fields, masks in hexadecimal
// as settings files write them ("0x%08x"), wider where processors 32 and
// above are in them, and paths and names with every control
// character shown as \xNN, so that a field never holds a tab or a line end
// (and a lone surrogate of a Windows name as \uNNNN).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/cpu_limit_thread.h"
#include "engine/processor_set.h"

namespace tarrowin {

std::u16string TextField(std::u16string_view text);
std::u16string NumberField(std::uint64_t value);
std::u16string MaskField(std::uint32_t mask);
// Whole: eight hexadecimal digits for each 32 processors up to the highest
// one in the set, at least eight ("0x0000000f", "0x000000010000000f").
std::u16string MaskField(const ProcessorSet& mask);

// The fields joined by tabs.
std::u16string Line(std::initializer_list<std::u16string_view> fields);

// One changed mask: process id, path, old mask, new mask.
std::u16string ChangeLine(const AffinityChange& change);

// ASCII text (the program's own messages) as UTF-16.
std::u16string Ascii(std::string_view text);

}  // namespace tarrowin
