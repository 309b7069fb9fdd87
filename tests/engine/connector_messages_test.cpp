// The process connector's messages on bytes built here to the kernel's
// layout: which events a datagram yields, each malformed datagram rejected
// by name, and the subscription request as the kernel reads it.
#include "engine/connector_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarrowin::connector {
namespace {

using Bytes = std::vector<unsigned char>;

template <typename T>
void Put(Bytes& bytes, T value) {
  const std::size_t at = bytes.size();
  bytes.resize(at + sizeof(value));
  std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// Appended with resize and memcpy: vector::insert of a range trips false
// bounds warnings of MinGW's GCC 12 in optimised builds.
void PutAll(Bytes& bytes, const Bytes& more) {
  if (more.empty()) return;
  const std::size_t at = bytes.size();
  bytes.resize(at + more.size());
  std::memcpy(bytes.data() + at, more.data(), more.size());
}

template <typename T>
T Get(const Bytes& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// struct proc_event: what, cpu, timestamp, then `fields`, padded to the
// union's 24 bytes unless `whole` is false.
Bytes ProcEvent(std::uint32_t what, std::vector<std::uint32_t> fields, bool whole = true) {
  Bytes event;
  Put<std::uint32_t>(event, what);
  Put<std::uint32_t>(event, 1);  // cpu
  Put<std::uint64_t>(event, 123456789);
  for (const std::uint32_t field : fields) Put(event, field);
  if (whole) event.resize(40, 0);
  return event;
}

// struct cn_msg followed by `data`; `length` overrides its len field.
Bytes ConnectorMessage(const Bytes& data, std::uint32_t ack = 1,
                       std::optional<std::uint16_t> length = std::nullopt,
                       std::uint32_t index = kIndexProc) {
  Bytes message;
  Put<std::uint32_t>(message, index);
  Put<std::uint32_t>(message, kValueProc);
  Put<std::uint32_t>(message, 77);  // seq: the kernel's own count
  Put<std::uint32_t>(message, ack);
  Put<std::uint16_t>(message, length.value_or(static_cast<std::uint16_t>(data.size())));
  Put<std::uint16_t>(message, 0);
  PutAll(message, data);
  return message;
}

// struct nlmsghdr followed by `payload`, padded to 4 bytes; `length`
// overrides its nlmsg_len field.
Bytes Netlink(const Bytes& payload, std::uint16_t type = kNetlinkDone,
              std::optional<std::uint32_t> length = std::nullopt) {
  Bytes message;
  Put<std::uint32_t>(message, length.value_or(static_cast<std::uint32_t>(16 + payload.size())));
  Put<std::uint16_t>(message, type);
  Put<std::uint16_t>(message, 0);
  Put<std::uint32_t>(message, 0);
  Put<std::uint32_t>(message, 0);
  PutAll(message, payload);
  message.resize((message.size() + 3) & ~std::size_t{3}, 0);
  return message;
}

Bytes Fork(std::uint32_t child_pid, std::uint32_t child_tgid) {
  return Netlink(ConnectorMessage(ProcEvent(kEventFork, {100, 100, child_pid, child_tgid})));
}
Bytes Exec(std::uint32_t pid, std::uint32_t tgid) {
  return Netlink(ConnectorMessage(ProcEvent(kEventExec, {pid, tgid})));
}
Bytes Ack(std::uint32_t ack, std::uint32_t error) {
  return Netlink(ConnectorMessage(ProcEvent(kEventNone, {error}), ack));
}

Bytes Prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) PutAll(all, part);
  return all;
}

using Kind = Event::Kind;

struct DecodeCase {
  const char* name;
  Bytes datagram;
  std::vector<Event> expected;
};

void ExpectEvents(const std::vector<Event>& actual, const std::vector<Event>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].What, expected[i].What) << i;
    EXPECT_EQ(actual[i].Process, expected[i].Process) << i;
    if (expected[i].What == Kind::kAck) {
      EXPECT_EQ(actual[i].Ack, expected[i].Ack) << i;
      EXPECT_EQ(actual[i].Error, expected[i].Error) << i;
    }
  }
}

TEST(ConnectorMessagesTest, DecodesTheEventsThatTellOfNewProcessesAndPrograms) {
  const DecodeCase cases[] = {
      {"new process", Fork(4242, 4242), {{Kind::kFork, 4242}}},
      {"new thread of a process", Fork(4243, 4242), {}},
      {"exec, told by the process id", Exec(4245, 4244), {{Kind::kExec, 4244}}},
      {"answer to a request", Ack(0x1234, 0), {{Kind::kAck, 0, 0x1234, 0}}},
      {"refused request", Ack(9, 1), {{Kind::kAck, 0, 9, 1}}},
      {"exit", Netlink(ConnectorMessage(ProcEvent(0x80000000u, {5, 5, 0, 17, 1, 1}))), {}},
      {"another connector index",
       Netlink(ConnectorMessage(ProcEvent(kEventExec, {6, 6}), 7, std::nullopt, 2)),
       {}},
      {"no-op message", Netlink({}, 1), {}},
      {"two messages in one datagram",
       Join({Fork(10, 10), Exec(10, 10)}),
       {{Kind::kFork, 10}, {Kind::kExec, 10}}},
      {"last message without its padding",
       [] {
         Bytes event = ProcEvent(kEventExec, {11, 11}, false);
         event.push_back(0);  // a length that needs padding
         Bytes bytes = Netlink(ConnectorMessage(event));
         bytes.resize(16 + 20 + 25);
         return bytes;
       }(),
       {{Kind::kExec, 11}}},
      {"empty datagram", {}, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Event> events;
    EXPECT_TRUE(DecodeDatagram(c.datagram, events));
    ExpectEvents(events, c.expected);
  }
}

TEST(ConnectorMessagesTest, RejectsEachMalformedDatagram) {
  const Bytes exec = ConnectorMessage(ProcEvent(kEventExec, {3, 3}));
  const struct {
    const char* name;
    Bytes datagram;
  } cases[] = {
      {"header cut short", Prefix(Fork(1, 1), 15)},
      {"length below the header", Netlink(exec, kNetlinkDone, 15)},
      {"length past the datagram", Netlink(exec, kNetlinkDone, 16 + 60 + 4)},
      {"connector header cut short", Netlink(Bytes(19, 0))},
      {"data length past the message",
       Netlink(ConnectorMessage(ProcEvent(kEventExec, {3, 3}), 7, 41))},
      {"event shorter than its header", Netlink(ConnectorMessage(Bytes(15, 0)))},
      {"fork without the child",
       Netlink(ConnectorMessage(ProcEvent(kEventFork, {1, 1, 2}, false)))},
      {"exec without the group id", Netlink(ConnectorMessage(ProcEvent(kEventExec, {2}, false)))},
      {"answer without its error", Netlink(ConnectorMessage(ProcEvent(kEventNone, {}, false)))},
      {"netlink error", Netlink(Bytes(20, 0), kNetlinkError)},
      {"overrun", Netlink({}, kNetlinkOverrun)},
      {"good message, then a cut one", Join({Exec(8, 8), Prefix(Fork(9, 9), 30)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Event> events;
    EXPECT_FALSE(DecodeDatagram(c.datagram, events));
  }
  // What came before the fault is whole.
  std::vector<Event> events;
  EXPECT_FALSE(DecodeDatagram(Join({Exec(8, 8), Netlink({}, kNetlinkOverrun)}), events));
  ExpectEvents(events, {{Kind::kExec, 8}});
}

TEST(ConnectorMessagesTest, ListenRequestIsWhatTheKernelReads) {
  struct Case {
    ListenOp op;
    std::uint32_t events;
    std::size_t data;
  };
  for (const Case c : {Case{ListenOp::kListen, 0, 4}, Case{ListenOp::kIgnore, 0, 4},
                       Case{ListenOp::kListen, kEventFork | kEventExec, 8}}) {
    const Bytes request = ListenRequest(c.op, c.events, 0xABCD);
    ASSERT_EQ(request.size(), 16 + 20 + c.data);
    EXPECT_EQ(Get<std::uint32_t>(request, 0), request.size());  // nlmsg_len
    EXPECT_EQ(Get<std::uint16_t>(request, 4), kNetlinkDone);
    EXPECT_EQ(Get<std::uint32_t>(request, 8), 0xABCDu);  // nlmsg_seq
    EXPECT_EQ(Get<std::uint32_t>(request, 16), kIndexProc);
    EXPECT_EQ(Get<std::uint32_t>(request, 20), kValueProc);
    EXPECT_EQ(Get<std::uint32_t>(request, 24), 0xABCDu);  // cn_msg seq
    EXPECT_EQ(Get<std::uint32_t>(request, 28), 0xABCDu);  // cn_msg ack, + 1 in the answer
    EXPECT_EQ(Get<std::uint16_t>(request, 32), c.data);
    EXPECT_EQ(Get<std::uint32_t>(request, 36), static_cast<std::uint32_t>(c.op));
    if (c.data == 8) {
      EXPECT_EQ(Get<std::uint32_t>(request, 40), c.events);
    }
  }
}

}  // namespace
}  // namespace tarrowin::connector
