// Event records of the trace session, built here to the layouts that the
// kernel's process provider publishes for ProcessStart (versions 0 to 3):
// each version yields the started process and its creation time, a later
// version at least the process, and every other or cut record nothing.
#include "engine/trace_events_win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tarrowin {
namespace {

using Bytes = std::vector<unsigned char>;

class Payload {
 public:
  template <typename T>
  Payload& Add(T value) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof(value));
    std::memcpy(bytes_.data() + at, &value, sizeof(value));
    return *this;
  }
  Payload& Text(const std::u16string& text) {  // UnicodeString: terminated UTF-16
    for (const char16_t unit : text) Add<std::uint16_t>(unit);
    return Add<std::uint16_t>(0);
  }
  Payload& Sid() {  // S-1-16-12288, the high mandatory level
    return Add<std::uint8_t>(1)
        .Add<std::uint8_t>(1)
        .Add<std::uint32_t>(0)
        .Add<std::uint16_t>(0x1000)
        .Add<std::uint32_t>(12288);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

constexpr std::uint32_t kPid = 4711;
constexpr std::int64_t kCreated = 0x01DA'1234'5678'9ABC;  // a FILETIME of 2023
const std::u16string kImage = u"\\Device\\HarddiskVolume3\\Tools\\build.exe";

Bytes Version0() {
  return Payload()
      .Add(kPid)
      .Add(kCreated)
      .Add<std::uint32_t>(640)
      .Add<std::uint32_t>(1)
      .Text(kImage)
      .bytes();
}
Bytes Version1() {
  return Payload()
      .Add(kPid)
      .Add(kCreated)
      .Add<std::uint32_t>(640)
      .Add<std::uint32_t>(1)
      .Add<std::uint32_t>(0)  // Flags
      .Text(kImage)
      .bytes();
}
Bytes Version2() {
  return Payload()
      .Add(kPid)
      .Add(kCreated)
      .Add<std::uint32_t>(640)
      .Add<std::uint32_t>(1)
      .Add<std::uint32_t>(0)
      .Text(kImage)
      .Add<std::uint32_t>(0x5A5A)       // ImageChecksum
      .Add<std::uint32_t>(0x6000'0000)  // TimeDateStamp
      .Text(u"")                        // PackageFullName
      .Text(u"")                        // PackageRelativeAppId
      .bytes();
}
Bytes Version3() {
  return Payload()
      .Add(kPid)
      .Add<std::uint64_t>(0x1234)  // ProcessSequenceNumber
      .Add(kCreated)
      .Add<std::uint32_t>(640)
      .Add<std::uint64_t>(0x1200)  // ParentProcessSequenceNumber
      .Add<std::uint32_t>(1)
      .Add<std::uint32_t>(0)
      .Add<std::uint32_t>(2)  // ProcessTokenElevationType
      .Add<std::uint32_t>(1)  // ProcessTokenIsElevated
      .Sid()
      .Text(kImage)
      .Add<std::uint32_t>(0x5A5A)
      .Add<std::uint32_t>(0x6000'0000)
      .Text(u"")
      .Text(u"")
      .bytes();
}

// An EVENT_RECORD over `payload`, as ProcessTrace hands it over.
struct Record {
  EVENT_RECORD record{};
  Bytes payload;

  Record(const GUID& provider, USHORT id, UCHAR version, Bytes data) : payload(std::move(data)) {
    record.EventHeader.Size = sizeof(EVENT_HEADER);
    record.EventHeader.ProviderId = provider;
    record.EventHeader.EventDescriptor.Id = id;
    record.EventHeader.EventDescriptor.Version = version;
    record.EventHeader.EventDescriptor.Keyword = kKernelProcessKeyword;
    record.UserDataLength = static_cast<USHORT>(payload.size());
    record.UserData = payload.empty() ? nullptr : payload.data();
  }
  // The record points into its own payload.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

Bytes Prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(TraceEventsTest, ProcessStartOfEveryPublishedVersionTellsProcessAndCreationTime) {
  const struct {
    UCHAR version;
    Bytes payload;
  } cases[] = {{0, Version0()}, {1, Version1()}, {2, Version2()}, {3, Version3()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    const Record start(kKernelProcessProvider, 1, c.version, c.payload);
    const TraceEvent event = DecodeTraceEvent(start.record);
    EXPECT_EQ(event.Kind, TraceEventKind::kStarted);
    EXPECT_EQ(event.Notice.Id, kPid);
    EXPECT_EQ(event.Notice.StartTime, static_cast<std::uint64_t>(kCreated));
    EXPECT_EQ(event.Notice.Kind, NoticeKind::kStarted);
  }
}

TEST(TraceEventsTest, LaterVersionsAndCutRecordsTellWhatTheyHold) {
  const GUID other = {0x3D6FA8D0, 0xFE05, 0x11D0, {0x9D, 0xDA, 0x00, 0xC0, 0x4F, 0xD7, 0xBA, 0x7C}};
  struct Case {
    const char* name;
    Record record;
    TraceEventKind kind;
    std::uint32_t id;
    std::uint64_t start_time;
  };
  const Case cases[] = {
      // ProcessID leads every version; where the creation time lies is not
      // known for a version not yet published.
      {"version 4", Record(kKernelProcessProvider, 1, 4, Version3()), TraceEventKind::kStarted,
       kPid, 0},
      {"version 0 without its creation time",
       Record(kKernelProcessProvider, 1, 0, Prefix(Version0(), 8)), TraceEventKind::kStarted, kPid,
       0},
      {"version 3 cut inside the creation time",
       Record(kKernelProcessProvider, 1, 3, Prefix(Version3(), 19)), TraceEventKind::kStarted, kPid,
       0},
      {"no whole process id", Record(kKernelProcessProvider, 1, 3, Prefix(Version3(), 3)),
       TraceEventKind::kOther, 0, 0},
      {"no payload", Record(kKernelProcessProvider, 1, 3, {}), TraceEventKind::kOther, 0, 0},
      {"creation time before 1601",
       Record(kKernelProcessProvider, 1, 0,
              [] {
                Bytes bytes = Version0();
                const std::int64_t negative = -5;
                std::memcpy(bytes.data() + 4, &negative, 8);
                return bytes;
              }()),
       TraceEventKind::kStarted, kPid, 0},
      {"ProcessStop", Record(kKernelProcessProvider, 2, 2, Version2()), TraceEventKind::kOther, 0,
       0},
      {"thread start", Record(kKernelProcessProvider, 3, 1, Version1()), TraceEventKind::kOther, 0,
       0},
      {"another provider's event 1", Record(other, 1, 0, Version0()), TraceEventKind::kOther, 0, 0},
      {"events lost by the session", Record(kLostEventProvider, 32, 0, {}), TraceEventKind::kLost,
       0, 0},
      {"buffers lost by the session", Record(kLostEventProvider, 33, 0, {}), TraceEventKind::kLost,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceEvent event = DecodeTraceEvent(c.record.record);
    EXPECT_EQ(event.Kind, c.kind);
    if (c.kind == TraceEventKind::kStarted) {
      EXPECT_EQ(event.Notice.Id, c.id);
      EXPECT_EQ(event.Notice.StartTime, c.start_time);
    }
  }
}

}  // namespace
}  // namespace tarrowin
