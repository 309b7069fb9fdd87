// The Linux process connector's messages as bytes: the request that
// subscribes a netlink socket to process events (or ends that), and the
// decoding of the datagrams the kernel sends, checked against their length
// at every step. Free of Linux headers, so that every build tests the
// decoding on bytes made by hand; process_starts_posix.cpp checks the
// constants against the kernel's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/process_source.h"

namespace tarrowin::connector {

// Sizes and codes of the kernel's structures (linux/netlink.h,
// linux/connector.h, linux/cn_proc.h), in the machine's byte order.
constexpr std::size_t kNetlinkHeaderBytes = 16;    // struct nlmsghdr
constexpr std::size_t kConnectorHeaderBytes = 20;  // struct cn_msg, without data
constexpr std::size_t kEventDataOffset = 16;       // struct proc_event: event_data
constexpr std::uint16_t kNetlinkError = 2;         // NLMSG_ERROR
constexpr std::uint16_t kNetlinkDone = 3;          // NLMSG_DONE: every connector message
constexpr std::uint16_t kNetlinkOverrun = 4;       // NLMSG_OVERRUN
constexpr std::uint32_t kIndexProc = 1;            // CN_IDX_PROC, also the multicast group
constexpr std::uint32_t kValueProc = 1;            // CN_VAL_PROC

// enum proc_cn_mcast_op
enum class ListenOp : std::uint32_t { kListen = 1, kIgnore = 2 };

// enum proc_cn_event: the kinds of event, also the filter's bits.
constexpr std::uint32_t kEventNone = 0;  // the acknowledgement of a request
constexpr std::uint32_t kEventFork = 0x1;
constexpr std::uint32_t kEventExec = 0x2;

// The datagram that asks for process events (or no longer). `events` 0
// asks for every kind, as every kernel understands; otherwise only for
// those kinds, which kernels before 6.6 ignore. The kernel answers with an
// acknowledgement whose Ack is `token` + 1 (it numbers the messages it
// sends itself, so the answer does not carry the request's sequence
// number) - unless the socket asks for some kinds only, which leaves the
// acknowledgements out as well.
std::vector<unsigned char> ListenRequest(ListenOp op, std::uint32_t events, std::uint32_t token);

struct Event {
  enum class Kind : std::uint8_t {
    kFork,  // a new process (not a thread); Process: its id
    kExec,  // a process now runs another program; Process: its id
    kAck,   // the answer to a request: Ack and Error (an errno, 0 = done)
  };
  Kind What = Kind::kAck;
  ProcessId Process = 0;
  std::uint32_t Ack = 0;  // the request's token + 1
  std::uint32_t Error = 0;
};

// Appends the events of one received datagram to `events`: new processes,
// executions and acknowledgements; threads and other kinds of event are
// left out. False when the datagram is malformed (a length that runs past
// its end, an event too short for its kind) or tells of an overrun or an
// error: the events appended before the fault are whole and may be used.
bool DecodeDatagram(std::span<const unsigned char> datagram, std::vector<Event>& events);

}  // namespace tarrowin::connector
