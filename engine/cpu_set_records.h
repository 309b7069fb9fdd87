// Reads the records that Windows' GetSystemCpuSetInformation writes (one
// SYSTEM_CPU_SET_INFORMATION per logical processor) into processor ranks.
// Portable, so that recorded machines are read in every test build; the
// layout is fixed here because older Windows headers do not declare it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/processor_classes.h"

namespace tarrowin {

// Offsets of the fields read from a record; a record may be longer (each
// says its own size) but never shorter than kCpuSetRecordMinimum.
inline constexpr std::size_t kCpuSetSizeOffset = 0;         // DWORD Size
inline constexpr std::size_t kCpuSetTypeOffset = 4;         // DWORD Type
inline constexpr std::size_t kCpuSetGroupOffset = 12;       // WORD Group
inline constexpr std::size_t kCpuSetIndexOffset = 14;       // BYTE LogicalProcessorIndex
inline constexpr std::size_t kCpuSetClassOffset = 18;       // BYTE EfficiencyClass
inline constexpr std::size_t kCpuSetRecordMinimum = 19;     // up to EfficiencyClass
inline constexpr std::size_t kCpuSetRecordSize = 32;        // the record as Windows 10 writes it
inline constexpr std::uint32_t kCpuSetInformationType = 0;  // CpuSetInformation

// One rank per processor record of `records` (the bytes the call wrote):
// processor number 64 * Group + LogicalProcessorIndex, rank EfficiencyClass.
// Records of other types are skipped, as the platform asks; the walk ends at
// a record that is shorter than its fields or runs past the bytes.
std::vector<ProcessorRank> RanksFromCpuSetRecords(std::span<const unsigned char> records);

}  // namespace tarrowin
