// Decoding of the trace session's event records.
#include "engine/trace_events_win32.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarrowin {
namespace {

constexpr USHORT kProcessStartId = 1;

// Where ProcessStart's fields lie. Versions 0 to 2 begin with ProcessID
// (UInt32) and CreateTime (FILETIME); version 3 puts ProcessSequenceNumber
// (UInt64) between them. ProcessID comes first in every version, so a
// later version still tells which process started.
constexpr std::size_t kIdOffset = 0;
constexpr std::size_t kCreateTimeOffsetBefore3 = 4;
constexpr std::size_t kCreateTimeOffset3 = 12;

template <typename T>
T FieldAt(const EVENT_RECORD& record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(record.UserData) + offset, sizeof(value));
  return value;
}

bool Holds(const EVENT_RECORD& record, std::size_t offset, std::size_t bytes) {
  return record.UserData != nullptr && offset + bytes <= record.UserDataLength;
}

}  // namespace

const GUID kKernelProcessProvider = {
    0x22FB2CD6, 0x0E7B, 0x422B, {0xA0, 0xC7, 0x2F, 0xAD, 0x1F, 0xD0, 0xE7, 0x16}};
const GUID kLostEventProvider = {
    0x6A399AE0, 0x4BC6, 0x4DE9, {0x87, 0x0B, 0x36, 0x57, 0xF8, 0x94, 0x7E, 0x7E}};

TraceEvent DecodeTraceEvent(const EVENT_RECORD& record) {
  const EVENT_HEADER& header = record.EventHeader;
  if (IsEqualGUID(header.ProviderId, kLostEventProvider)) return {TraceEventKind::kLost, {}};
  if (!IsEqualGUID(header.ProviderId, kKernelProcessProvider) ||
      header.EventDescriptor.Id != kProcessStartId || !Holds(record, kIdOffset, 4)) {
    return {};
  }
  TraceEvent event{TraceEventKind::kStarted, {}};
  event.Notice.Id = FieldAt<std::uint32_t>(record, kIdOffset);
  event.Notice.Kind = NoticeKind::kStarted;
  const UCHAR version = header.EventDescriptor.Version;
  const std::size_t created = version < 3    ? kCreateTimeOffsetBefore3
                              : version == 3 ? kCreateTimeOffset3
                                             : 0;
  if (created != 0 && Holds(record, created, 8)) {
    const auto time = FieldAt<std::int64_t>(record, created);
    event.Notice.StartTime = time > 0 ? static_cast<std::uint64_t>(time) : 0;
  }
  return event;
}

}  // namespace tarrowin
