// Encoding and decoding of the process connector's netlink messages.
#include "engine/connector_messages.h"

#include <algorithm>
#include <cstring>

namespace tarrowin::connector {
namespace {

// Bytes of an event that each kind needs: the header and its fields.
constexpr std::size_t kAckBytes = kEventDataOffset + 4;    // err
constexpr std::size_t kForkBytes = kEventDataOffset + 16;  // parent pid, tgid; child pid, tgid
constexpr std::size_t kExecBytes = kEventDataOffset + 8;   // pid, tgid

std::size_t Aligned(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

template <typename T>
T Read(std::span<const unsigned char> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

template <typename T>
void Append(std::vector<unsigned char>& bytes, T value) {
  const std::size_t at = bytes.size();
  bytes.resize(at + sizeof(value));
  std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// One connector message of the process index: its event, if it is one the
// engine uses. False when the event is too short for its kind.
bool DecodeEvent(std::uint32_t ack, std::span<const unsigned char> event,
                 std::vector<Event>& events) {
  if (event.size() < kEventDataOffset) return false;
  const auto what = Read<std::uint32_t>(event, 0);
  const std::size_t data = kEventDataOffset;
  switch (what) {
    case kEventNone:
      if (event.size() < kAckBytes) return false;
      events.push_back({Event::Kind::kAck, 0, ack, Read<std::uint32_t>(event, data)});
      return true;
    case kEventFork: {
      if (event.size() < kForkBytes) return false;
      const auto child_pid = Read<std::uint32_t>(event, data + 8);
      const auto child_tgid = Read<std::uint32_t>(event, data + 12);
      // A thread shares its process's id group; only a new group is a process.
      if (child_pid == child_tgid) events.push_back({Event::Kind::kFork, child_tgid, 0, 0});
      return true;
    }
    case kEventExec:
      if (event.size() < kExecBytes) return false;
      events.push_back({Event::Kind::kExec, Read<std::uint32_t>(event, data + 4), 0, 0});
      return true;
    default:
      return true;  // exits, identity changes and the rest tell nothing new
  }
}

}  // namespace

std::vector<unsigned char> ListenRequest(ListenOp op, std::uint32_t events, std::uint32_t token) {
  const std::size_t data = events != 0 ? 8 : 4;
  std::vector<unsigned char> bytes;
  bytes.reserve(kNetlinkHeaderBytes + kConnectorHeaderBytes + data);
  Append<std::uint32_t>(bytes, kNetlinkHeaderBytes + kConnectorHeaderBytes + data);  // nlmsg_len
  Append<std::uint16_t>(bytes, kNetlinkDone);                                        // nlmsg_type
  Append<std::uint16_t>(bytes, 0);                                                   // nlmsg_flags
  Append<std::uint32_t>(bytes, token);                                               // nlmsg_seq
  Append<std::uint32_t>(bytes, 0);                                                   // nlmsg_pid
  Append<std::uint32_t>(bytes, kIndexProc);                                          // id.idx
  Append<std::uint32_t>(bytes, kValueProc);                                          // id.val
  Append<std::uint32_t>(bytes, token);                                               // seq
  Append<std::uint32_t>(bytes, token);                                               // ack
  Append<std::uint16_t>(bytes, static_cast<std::uint16_t>(data));                    // len
  Append<std::uint16_t>(bytes, 0);                                                   // flags
  Append<std::uint32_t>(bytes, static_cast<std::uint32_t>(op));  // proc_input.mcast_op
  if (events != 0) Append<std::uint32_t>(bytes, events);         // proc_input.event_type
  return bytes;
}

bool DecodeDatagram(std::span<const unsigned char> datagram, std::vector<Event>& events) {
  std::size_t at = 0;
  while (at < datagram.size()) {
    const std::span<const unsigned char> rest = datagram.subspan(at);
    if (rest.size() < kNetlinkHeaderBytes) return false;
    const auto length = Read<std::uint32_t>(rest, 0);
    const auto type = Read<std::uint16_t>(rest, 4);
    if (length < kNetlinkHeaderBytes || length > rest.size()) return false;
    if (type == kNetlinkError || type == kNetlinkOverrun) return false;
    const std::span<const unsigned char> payload =
        rest.subspan(kNetlinkHeaderBytes, length - kNetlinkHeaderBytes);
    if (type == kNetlinkDone) {
      if (payload.size() < kConnectorHeaderBytes) return false;
      const auto data_length = Read<std::uint16_t>(payload, 16);
      if (data_length > payload.size() - kConnectorHeaderBytes) return false;
      const bool proc_event = Read<std::uint32_t>(payload, 0) == kIndexProc &&
                              Read<std::uint32_t>(payload, 4) == kValueProc;
      if (proc_event && !DecodeEvent(Read<std::uint32_t>(payload, 12),
                                     payload.subspan(kConnectorHeaderBytes, data_length), events)) {
        return false;
      }
    }
    // The last message may end without its padding.
    at += std::min(Aligned(length), rest.size());
  }
  return true;
}

}  // namespace tarrowin::connector
