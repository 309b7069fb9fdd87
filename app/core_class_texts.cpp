// Texts of processor classes.
#include "app/core_class_texts.h"

namespace tarrowin {
namespace {

std::u16string Decimal(std::uint32_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

// A box number as the box shows it: two digits.
std::u16string BoxNumber(int processor) {
  std::u16string digits = Decimal(static_cast<std::uint32_t>(processor + 1));
  if (digits.size() < 2) digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

std::u16string CoreCountText(std::uint32_t count, CoreClass core_class,
                             const CoreClassWords& words) {
  std::u16string text = Decimal(count);
  std::u16string_view word;
  if (core_class == CoreClass::kEfficiency) word = words.efficiency;
  if (core_class == CoreClass::kPerformance) word = words.performance;
  if (!word.empty()) {
    text += u" (";
    text += word;
    text += u')';
  }
  return text;
}

std::u16string EfficiencyCoresNote(std::uint32_t efficiency, std::u16string_view heading) {
  std::u16string runs;
  for (int first = 0; first < 32; ++first) {
    if ((efficiency >> first & 1u) == 0) continue;
    int last = first;
    while (last + 1 < 32 && (efficiency >> (last + 1) & 1u) != 0) ++last;
    if (runs.empty()) {
      runs += heading;
      runs += u": CPU ";
    } else {
      runs += u", ";
    }
    runs += BoxNumber(first);
    if (last > first) {
      runs += u'-';
      runs += BoxNumber(last);
    }
    first = last;
  }
  return runs;
}

}  // namespace tarrowin
