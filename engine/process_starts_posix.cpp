// New processes on Linux: the process connector, a netlink socket on which
// the kernel announces every fork and exec. Subscribing needs CAP_NET_ADMIN
// and the initial user and PID namespaces; without them Start says why and
// the engine keeps to its passes. A thread of its own receives the
// announcements and hands them on; an eventfd ends its wait.
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "engine/connector_messages.h"
#include "engine/process_starts.h"

namespace tarrowin {
namespace {

static_assert(connector::kNetlinkHeaderBytes == sizeof(nlmsghdr));
static_assert(connector::kConnectorHeaderBytes == sizeof(cn_msg));
static_assert(connector::kEventDataOffset == offsetof(proc_event, event_data));
static_assert(connector::kNetlinkDone == NLMSG_DONE && connector::kNetlinkError == NLMSG_ERROR &&
              connector::kNetlinkOverrun == NLMSG_OVERRUN);
static_assert(connector::kIndexProc == CN_IDX_PROC && connector::kValueProc == CN_VAL_PROC);
static_assert(static_cast<unsigned>(connector::ListenOp::kListen) == PROC_CN_MCAST_LISTEN &&
              static_cast<unsigned>(connector::ListenOp::kIgnore) == PROC_CN_MCAST_IGNORE);
static_assert(connector::kEventFork == proc_event::PROC_EVENT_FORK &&
              connector::kEventExec == proc_event::PROC_EVENT_EXEC &&
              connector::kEventNone == proc_event::PROC_EVENT_NONE);

// Room for bursts: a build that starts hundreds of compilers at once must
// not overflow the socket before the listener runs (forcing it needs the
// same capability as subscribing).
constexpr int kReceiveBufferBytes = 4 << 20;
// The kernel answers a request before send returns; this only bounds the
// wait of a request that gets no answer at all.
constexpr std::chrono::milliseconds kAnswerPatience{50};
// Receives that fail one after another, other than for a full buffer,
// before listening gives up instead of spinning.
constexpr int kMaxFailures = 16;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// A reason with the system's own words for `error` (never a semicolon).
std::u16string Because(const char* what, int error) {
  std::u16string text = Ascii(what) + u": " + Ascii(std::strerror(error));
  for (char16_t& c : text) {
    if (c == u';') c = u',';
  }
  return text;
}

class CProcessConnector final : public IProcessStarts {
 public:
  ~CProcessConnector() override { Stop(); }

  bool Start(IProcessNoticeSink& sink, std::u16string& why) override {
    Stop();
    socket_.reset(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR));
    if (socket_.get() < 0) {
      const int error = errno;
      why = error == EPROTONOSUPPORT ? u"the kernel has no process connector"
                                     : Because("no netlink socket", error);
      return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    if (bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      const int error = errno;
      why = error == EPERM ? u"the process connector needs CAP_NET_ADMIN"
                           : Because("the process connector cannot be joined", error);
      socket_.reset();
      return false;
    }
    if (setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes,
                   sizeof(kReceiveBufferBytes)) != 0) {
      setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes,
                 sizeof(kReceiveBufferBytes));
    }
    if (!Subscribe(why)) {
      socket_.reset();
      return false;
    }
    stop_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop_.get() < 0) {
      why = Because("no eventfd", errno);
      Request(connector::ListenOp::kIgnore, 0);
      socket_.reset();
      return false;
    }
    listener_ = std::thread([this, &sink] { Listen(sink); });
    return true;
  }

  void Stop() override {
    if (!listener_.joinable()) return;
    const std::uint64_t one = 1;
    // Adding 1 to a counter far from its limit does not fail.
    if (write(stop_.get(), &one, sizeof(one)) < 0) std::abort();
    listener_.join();
    // The kernel counts listeners and does its work only while there are
    // some: leave that count as it was found.
    Request(connector::ListenOp::kIgnore, 0);
    socket_.reset();
    stop_.reset();
  }

  std::u16string_view Name() const override { return u"process connector"; }

  // Every new process comes from a fork, and every new program from an
  // exec: both are announced.
  bool TellsEveryNewId() const override { return true; }

 private:
  bool Request(connector::ListenOp op, std::uint32_t events) {
    const std::vector<unsigned char> request = connector::ListenRequest(op, events, ++token_);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return sendto(socket_.get(), request.data(), request.size(), 0,
                  reinterpret_cast<const sockaddr*>(&kernel),
                  sizeof(kernel)) == static_cast<ssize_t>(request.size());
  }

  // Subscribes to every event, which every kernel answers, then narrows
  // the subscription to forks and execs, which kernels from 6.6 on do
  // (without an answer: it leaves acknowledgements out too) and older ones
  // ignore.
  bool Subscribe(std::u16string& why) {
    token_ = static_cast<std::uint32_t>(getpid()) << 8;
    if (!Request(connector::ListenOp::kListen, 0)) {
      // The connector lives in the initial network namespace alone.
      why = errno == ECONNREFUSED ? u"the process connector is not in this network namespace"
                                  : Because("the process connector cannot be asked", errno);
      return false;
    }
    const std::optional<std::uint32_t> error = AwaitAnswer(token_ + 1);
    if (!error) {
      // The kernel ignores requests from other user or PID namespaces.
      why = u"the process connector does not answer outside the initial namespaces";
      return false;
    }
    if (*error != 0) {
      why = *error == EPERM ? u"the process connector needs CAP_NET_ADMIN"
                            : Because("the process connector refuses", static_cast<int>(*error));
      return false;
    }
    Request(connector::ListenOp::kListen, connector::kEventFork | connector::kEventExec);
    return true;
  }

  // The error that the kernel's answer with `ack` carries; none when no
  // answer came in time. Events that arrive before it are dropped: the
  // first pass sees those processes anyway.
  std::optional<std::uint32_t> AwaitAnswer(std::uint32_t ack) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerPatience;
    std::vector<connector::Event> events;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd waiting{socket_.get(), POLLIN, 0};
      const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      events.clear();
      int error = 0;
      if (Receive(events, error) == Received::kNothing) continue;
      for (const connector::Event& event : events) {
        if (event.What == connector::Event::Kind::kAck && event.Ack == ack) return event.Error;
      }
    }
  }

  // What one receive brought.
  enum class Received { kWhole, kNothing, kLost };

  // One datagram from the kernel decoded into `events`. kLost when
  // something was lost (an overflow, a failed receive, a cut or malformed
  // datagram); `error` then tells what.
  Received Receive(std::vector<connector::Event>& events, int& error) {
    sockaddr_nl sender{};
    iovec part{buffer_, sizeof(buffer_)};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof(sender);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t length = recvmsg(socket_.get(), &message, MSG_DONTWAIT);
    if (length < 0) {
      error = errno;
      return error == EAGAIN || error == EWOULDBLOCK ? Received::kNothing : Received::kLost;
    }
    // Only the kernel speaks for the connector; another process that sends
    // to the group is not believed.
    if (sender.nl_pid != 0) return Received::kWhole;
    error = EBADMSG;
    if ((message.msg_flags & MSG_TRUNC) != 0) return Received::kLost;
    return connector::DecodeDatagram({buffer_, static_cast<std::size_t>(length)}, events)
               ? Received::kWhole
               : Received::kLost;
  }

  void Listen(IProcessNoticeSink& sink) {
    std::vector<connector::Event> events;
    int failures = 0;
    for (;;) {
      pollfd waiting[2] = {{stop_.get(), POLLIN, 0}, {socket_.get(), POLLIN, 0}};
      if (poll(waiting, 2, -1) < 0) {
        if (errno == EINTR) continue;
        sink.Ended();
        return;
      }
      if (waiting[0].revents != 0) return;
      // Everything waiting, then back to the wait.
      for (;;) {
        events.clear();
        int error = 0;
        const Received received = Receive(events, error);
        for (const connector::Event& event : events) {
          if (event.What == connector::Event::Kind::kAck) continue;
          const NoticeKind kind = event.What == connector::Event::Kind::kExec
                                      ? NoticeKind::kStarted
                                      : NoticeKind::kCreated;
          sink.Notice({event.Process, 0, kind});
        }
        if (received == Received::kNothing) break;
        if (received == Received::kWhole) {
          failures = 0;
          continue;
        }
        if (error == EINTR) continue;
        sink.Lost();
        // A full buffer is told once and then clears; anything else that
        // kept failing would only spin.
        if (error == ENOBUFS) continue;
        if (++failures >= kMaxFailures) {
          sink.Ended();
          return;
        }
        break;
      }
    }
  }

  FileDescriptor socket_;
  FileDescriptor stop_;
  std::thread listener_;
  std::uint32_t token_ = 0;  // of the last request
  // One datagram: the kernel sends one event per datagram, far below this.
  alignas(nlmsghdr) unsigned char buffer_[8192];
};

}  // namespace

std::unique_ptr<IProcessStarts> MakeSystemProcessStarts() {
  return std::make_unique<CProcessConnector>();
}

}  // namespace tarrowin
