// The processor records of GetSystemCpuSetInformation.
#include "engine/cpu_set_records.h"

#include <cstdint>

namespace tarrowin {
namespace {

// Windows writes its records little-endian.
std::uint32_t LittleEndianAt(const unsigned char* record, std::size_t offset, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | record[offset + i];
  return value;
}

}  // namespace

std::vector<ProcessorRank> RanksFromCpuSetRecords(std::span<const unsigned char> records) {
  std::vector<ProcessorRank> ranks;
  std::size_t offset = 0;
  while (records.size() - offset >= 8) {
    const unsigned char* record = records.data() + offset;
    const auto size = LittleEndianAt(record, kCpuSetSizeOffset, 4);
    if (size < 8 || size > records.size() - offset) break;
    if (LittleEndianAt(record, kCpuSetTypeOffset, 4) == kCpuSetInformationType) {
      if (size < kCpuSetRecordMinimum) break;
      const auto group = static_cast<int>(LittleEndianAt(record, kCpuSetGroupOffset, 2));
      const int index = record[kCpuSetIndexOffset];
      ranks.push_back({group * 64 + index, record[kCpuSetClassOffset]});
    }
    offset += size;
  }
  return ranks;
}

}  // namespace tarrowin
