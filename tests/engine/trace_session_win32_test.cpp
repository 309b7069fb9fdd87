// The life cycle of the program's trace session on scripted trace calls:
// what it starts, enables, reads and stops, in which order; a session left
// behind by an earlier run is stopped and started again, one that a running
// copy holds is left alone; every failure leaves no session, lock or reader
// behind; a reader that ends by itself ends the listening without retries;
// one that never returns does not hold up Stop and hears nothing after it.
#include "engine/trace_session_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/trace_events_win32.h"
#include "engine/trace_session_name.h"
#include "tests/engine/recording_sink.h"

namespace tarrowin {
namespace {

using testing::RecordingSink;

const std::u16string kProgram = u"C:\\Tools\\Tarrowin\\tarrowin.exe";
constexpr TRACEHANDLE kSession = 0x77;
constexpr TRACEHANDLE kReader = 0x1234;

enum class Reader { kUntilClosed, kEndsAtOnce, kNeverReturns };

// What the scripted calls answer, and what they were asked. The calls are
// plain functions, so the script of the running test is a global.
struct Script {
  BOOL elevated = TRUE;
  std::vector<ULONG> start_results;  // in order; then ERROR_SUCCESS
  ULONG enable_result = ERROR_SUCCESS;
  DWORD open_error = 0;  // not 0: OpenTrace fails with it
  Reader reader = Reader::kUntilClosed;

  std::mutex mutex;
  std::vector<std::string> calls;
  EVENT_TRACE_PROPERTIES started{};
  PEVENT_TRACE_LOGFILEW logfile = nullptr;
  UniqueHandle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle reader_ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // Process returns
  std::vector<EVENT_RECORD*> to_deliver;  // by the reader as it starts
  EVENT_RECORD* late = nullptr;           // by a reader released after Stop

  void Call(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

Script* script = nullptr;

std::string Narrow(LPCWSTR text) {
  return text == nullptr ? "-" : std::string(text, text + wcslen(text));
}

void Deliver(EVENT_RECORD* record) {
  record->UserContext = script->logfile->Context;
  script->logfile->EventRecordCallback(record);
}

BOOL Elevated() { return script->elevated; }

ULONG WINAPI Start(PTRACEHANDLE handle, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties) {
  script->Call("start " + Narrow(name));
  script->started = *properties;
  ULONG result = ERROR_SUCCESS;
  if (!script->start_results.empty()) {
    result = script->start_results.front();
    script->start_results.erase(script->start_results.begin());
  }
  if (result == ERROR_SUCCESS) *handle = kSession;
  return result;
}

ULONG WINAPI Control(TRACEHANDLE handle, LPCWSTR name, PEVENT_TRACE_PROPERTIES properties,
                     ULONG code) {
  const bool room = properties != nullptr &&
                    properties->Wnode.BufferSize >= sizeof(EVENT_TRACE_PROPERTIES) + 2048;
  script->Call((code == EVENT_TRACE_CONTROL_STOP ? "stop " : "control ") +
               (handle == kSession ? std::string("session") : Narrow(name)) +
               (room ? "" : " without room"));
  return ERROR_SUCCESS;
}

ULONG WINAPI Enable(TRACEHANDLE handle, LPCGUID provider, ULONG code, UCHAR level, ULONGLONG any,
                    ULONGLONG all, ULONG, PENABLE_TRACE_PARAMETERS) {
  const bool right = handle == kSession && IsEqualGUID(*provider, kKernelProcessProvider) &&
                     code == EVENT_CONTROL_CODE_ENABLE_PROVIDER && level >= 4 &&
                     any == kKernelProcessKeyword && all == 0;
  script->Call(right ? "enable" : "enable wrongly");
  return script->enable_result;
}

TRACEHANDLE WINAPI Open(PEVENT_TRACE_LOGFILEW logfile) {
  script->Call("open " + Narrow(logfile->LoggerName));
  script->logfile = logfile;
  if (script->open_error != 0) {
    SetLastError(script->open_error);
    return INVALID_PROCESSTRACE_HANDLE;
  }
  return kReader;
}

ULONG WINAPI Process(PTRACEHANDLE handles, ULONG count, LPFILETIME, LPFILETIME) {
  script->Call(count == 1 && handles[0] == kReader ? "read" : "read wrongly");
  for (EVENT_RECORD* record : script->to_deliver) Deliver(record);
  ULONG result = ERROR_SUCCESS;
  switch (script->reader) {
    case Reader::kUntilClosed:
      WaitForSingleObject(script->closed.get(), INFINITE);
      break;
    case Reader::kEndsAtOnce:
      result = ERROR_CALL_NOT_IMPLEMENTED;  // as Wine's
      break;
    case Reader::kNeverReturns:
      WaitForSingleObject(script->release.get(), INFINITE);
      if (script->late != nullptr) Deliver(script->late);
      break;
  }
  // The last touch of the script: the test may end once this is set.
  SetEvent(script->reader_ended.get());
  return result;
}

ULONG WINAPI Close(TRACEHANDLE handle) {
  script->Call(handle == kReader ? "close" : "close wrongly");
  SetEvent(script->closed.get());
  return ERROR_SUCCESS;
}

const TraceCalls kScriptedCalls = {Elevated, Start, Control, Enable, Open, Process, Close};

// A ProcessStart record (version 0) of process `id`.
struct StartRecord {
  EVENT_RECORD record{};
  unsigned char payload[12];
  StartRecord(std::uint32_t id, std::int64_t created) {
    std::memcpy(payload, &id, 4);
    std::memcpy(payload + 4, &created, 8);
    record.EventHeader.ProviderId = kKernelProcessProvider;
    record.EventHeader.EventDescriptor.Id = 1;
    record.UserDataLength = sizeof(payload);
    record.UserData = payload;
  }
  StartRecord(const StartRecord&) = delete;
  StartRecord& operator=(const StartRecord&) = delete;
};

std::string NameOf(const std::u16string& program) {
  const std::u16string name = TraceSessionName(program);
  return std::string(name.begin(), name.end());
}

// Whether the lock of `session` is free: a copy of the program could take it.
bool LockIsFree(const CTraceSession& session) {
  const std::wstring name = L"Global\\" + session.SessionName();
  const UniqueHandle probe(CreateMutexW(nullptr, FALSE, name.c_str()));
  return probe && GetLastError() != ERROR_ALREADY_EXISTS;
}

class TraceSessionTest : public ::testing::Test {
 protected:
  TraceSessionTest() { script = &script_; }
  ~TraceSessionTest() override {
    session_.reset();
    // A reader still running must be done with the script before it goes.
    SetEvent(script_.release.get());
    SetEvent(script_.closed.get());
    const std::vector<std::string> calls = script_.Calls();
    if (std::find(calls.begin(), calls.end(), "read") != calls.end()) {
      WaitForSingleObject(script_.reader_ended.get(), 10000);
    }
    script = nullptr;
  }

  Script script_;
  RecordingSink sink_;
  std::unique_ptr<CTraceSession> session_ =
      std::make_unique<CTraceSession>(kScriptedCalls, kProgram);
};

TEST_F(TraceSessionTest, StartsAReadSessionOfProcessStartsAndStopsIt) {
  StartRecord first(101, 0x01DA000000000001);
  script_.to_deliver = {&first.record};
  std::u16string why;
  ASSERT_TRUE(session_->Start(sink_, why)) << std::string(why.begin(), why.end());
  EXPECT_EQ(session_->Name(), u"event trace");
  EXPECT_FALSE(LockIsFree(*session_));
  ASSERT_TRUE(sink_.WaitFor(101, NoticeKind::kStarted));
  EXPECT_EQ(sink_.notices()[0].StartTime, 0x01DA000000000001u);
  // A real-time session flushed within milliseconds.
  EXPECT_EQ(script_.started.LogFileMode & EVENT_TRACE_REAL_TIME_MODE,
            ULONG(EVENT_TRACE_REAL_TIME_MODE));
  EXPECT_EQ(script_.started.LogFileMode & 0x10u, 0x10u);
  EXPECT_EQ(script_.started.FlushTimer, kTraceFlushMilliseconds);

  session_->Stop();
  EXPECT_EQ(script_.Calls(), (std::vector<std::string>{"start " + NameOf(kProgram), "enable",
                                                       "open " + NameOf(kProgram), "read",
                                                       "stop session", "close"}));
  EXPECT_TRUE(LockIsFree(*session_));
  EXPECT_EQ(sink_.ended(), 0);  // asked to end: not an end of its own
}

TEST_F(TraceSessionTest, ASessionLeftBehindIsStoppedAndStartedAgain) {
  script_.start_results = {ERROR_ALREADY_EXISTS};
  std::u16string why;
  ASSERT_TRUE(session_->Start(sink_, why));
  session_->Stop();
  const std::vector<std::string> calls = script_.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "start " + NameOf(kProgram));
  EXPECT_EQ(calls[1], "stop " + NameOf(kProgram));
  EXPECT_EQ(calls[2], "start " + NameOf(kProgram));
}

TEST_F(TraceSessionTest, ARunningCopysSessionIsLeftAlone) {
  const std::wstring lock_name = L"Global\\" + session_->SessionName();
  const UniqueHandle running_copy(CreateMutexW(nullptr, TRUE, lock_name.c_str()));
  ASSERT_TRUE(running_copy);
  std::u16string why;
  EXPECT_FALSE(session_->Start(sink_, why));
  EXPECT_EQ(why, u"another copy of this program uses its trace session");
  EXPECT_TRUE(script_.Calls().empty());
}

TEST_F(TraceSessionTest, EachFailureLeavesNothingBehind) {
  struct Case {
    const char* name;
    void (*set)(Script&);
    std::u16string why;
    std::vector<std::string> calls_after_start;  // after "start NAME"
  };
  const Case cases[] = {
      {"not elevated",
       [](Script& s) { s.elevated = FALSE; },
       u"the program does not run elevated",
       {}},
      {"start refused",
       [](Script& s) { s.start_results = {ERROR_ACCESS_DENIED}; },
       u"the trace session cannot be started: error 5",
       {}},
      {"no room for another session",
       [](Script& s) { s.start_results = {ERROR_NO_SYSTEM_RESOURCES}; },
       u"the trace session cannot be started: error 1450",
       {}},
      {"provider refused",
       [](Script& s) { s.enable_result = ERROR_ACCESS_DENIED; },
       u"the kernel's process events cannot be asked for: error 5",
       {"enable", "stop session"}},
      {"session cannot be read, as under Wine",
       [](Script& s) { s.open_error = ERROR_ACCESS_DENIED; },
       u"the trace session cannot be read: error 5",
       {"enable", "open NAME", "stop session"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script fresh;
    script = &fresh;
    c.set(fresh);
    CTraceSession session(kScriptedCalls, kProgram);
    std::u16string why;
    EXPECT_FALSE(session.Start(sink_, why));
    EXPECT_EQ(why, c.why);
    std::vector<std::string> expected;
    if (c.why != u"the program does not run elevated")
      expected.push_back("start " + NameOf(kProgram));
    for (std::string call : c.calls_after_start) {
      if (call == "open NAME") call = "open " + NameOf(kProgram);
      expected.push_back(call);
    }
    EXPECT_EQ(fresh.Calls(), expected);
    EXPECT_TRUE(LockIsFree(session));
    session.Stop();  // nothing more to do
    EXPECT_EQ(fresh.Calls(), expected);
  }
  script = &script_;
}

TEST_F(TraceSessionTest, AReaderThatEndsByItselfEndsTheListeningOnce) {
  script_.reader = Reader::kEndsAtOnce;
  std::u16string why;
  ASSERT_TRUE(session_->Start(sink_, why));
  EXPECT_TRUE(sink_.WaitForEnd());
  Sleep(50);
  EXPECT_EQ(sink_.ended(), 1);
  const std::vector<std::string> calls = script_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read"), 1);  // no retries
  session_->Stop();
}

TEST_F(TraceSessionTest, AReaderThatNeverReturnsDoesNotHoldUpStopAndHearsNothingAfter) {
  script_.reader = Reader::kNeverReturns;
  StartRecord late(202, 0x01DA000000000002);
  script_.late = &late.record;
  std::u16string why;
  ASSERT_TRUE(session_->Start(sink_, why));
  const auto begin = std::chrono::steady_clock::now();
  session_->Stop();
  // Well within the patience of a user who closes the program.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  EXPECT_TRUE(LockIsFree(*session_));
  session_.reset();
  SetEvent(script_.release.get());  // the reader now delivers and returns
  ASSERT_EQ(WaitForSingleObject(script_.reader_ended.get(), 10000), WAIT_OBJECT_0);
  Sleep(50);  // the consumer's last steps after the reader returns
  EXPECT_TRUE(sink_.notices().empty());
  EXPECT_EQ(sink_.ended(), 0);
}

TEST_F(TraceSessionTest, LostEventsAreTold) {
  EVENT_RECORD lost{};
  lost.EventHeader.ProviderId = kLostEventProvider;
  lost.EventHeader.EventDescriptor.Opcode = 32;
  script_.to_deliver = {&lost};
  std::u16string why;
  ASSERT_TRUE(session_->Start(sink_, why));
  EXPECT_TRUE(testing::PollUntil([&] { return sink_.lost() == 1; }));
  session_->Stop();
}

}  // namespace
}  // namespace tarrowin
