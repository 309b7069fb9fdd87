// The program's real-time trace session of process starts and its consumer.
#include "engine/trace_session_win32.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/trace_events_win32.h"
#include "engine/trace_session_name.h"

namespace tarrowin {
namespace {

// FlushTimer in milliseconds rather than seconds (Windows 7 on); evntrace.h
// of MinGW does not name it.
constexpr ULONG kUseMillisecondFlushTimer = 0x10;
// Longest session and log file names the calls may copy into the properties.
constexpr std::size_t kNameBytes = 1024 * sizeof(wchar_t);
constexpr UCHAR kLevelInformation = 4;  // TRACE_LEVEL_INFORMATION

// EVENT_TRACE_PROPERTIES followed by room for the names.
class TraceProperties {
 public:
  // `with_file_name`: room for a log file name too, which ControlTrace
  // fills in; StartTrace of a real-time session wants none.
  explicit TraceProperties(bool with_file_name)
      : storage_((sizeof(EVENT_TRACE_PROPERTIES) + 2 * kNameBytes) / sizeof(std::uint64_t) + 1) {
    EVENT_TRACE_PROPERTIES& properties = get();
    properties.Wnode.BufferSize = static_cast<ULONG>(storage_.size() * sizeof(std::uint64_t));
    properties.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    properties.LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
    if (with_file_name) properties.LogFileNameOffset = sizeof(EVENT_TRACE_PROPERTIES) + kNameBytes;
  }
  EVENT_TRACE_PROPERTIES& get() {
    return *reinterpret_cast<EVENT_TRACE_PROPERTIES*>(storage_.data());
  }

 private:
  std::vector<std::uint64_t> storage_;  // 8-byte words: the structure's alignment
};

bool IsValidTrace(TRACEHANDLE handle) {
  // Windows before 8 gave a 32-bit invalid value to 64-bit programs.
  return handle != 0 && handle != INVALID_PROCESSTRACE_HANDLE && handle != 0x00000000FFFFFFFFu;
}

std::u16string ErrorText(const char16_t* what, ULONG error) {
  std::u16string text = what;
  text += u": error ";
  for (const char c : std::to_string(error)) text += static_cast<char16_t>(c);
  return text;
}

BOOL RunsElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return FALSE;
  const UniqueHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

}  // namespace

const TraceCalls& SystemTraceCalls() {
  static const TraceCalls calls = {RunsElevated, StartTraceW,  ControlTraceW, EnableTraceEx2,
                                   OpenTraceW,   ProcessTrace, CloseTrace};
  return calls;
}

// Shared by the session and its consumer thread, which may outlive the
// session when it does not return in time.
struct CTraceSession::Consumer {
  const TraceCalls* calls = nullptr;
  std::wstring name;             // the logfile's LoggerName points here
  EVENT_TRACE_LOGFILEW logfile;  // read by the system while the consumer runs
  TRACEHANDLE trace = 0;
  std::mutex mutex;
  IProcessNoticeSink* sink = nullptr;  // guarded by mutex; null once stopping
  bool stopping = false;               // guarded by mutex

  static void WINAPI OnEvent(PEVENT_RECORD record) {
    auto* self = static_cast<Consumer*>(record->UserContext);
    const TraceEvent event = DecodeTraceEvent(*record);
    if (event.Kind == TraceEventKind::kOther) return;
    std::lock_guard lock(self->mutex);
    if (self->sink == nullptr) return;
    if (event.Kind == TraceEventKind::kLost) {
      self->sink->Lost();
    } else {
      self->sink->Notice(event.Notice);
    }
  }

  static DWORD WINAPI Run(void* parameter) {
    // The thread's own reference: the session may let go of its own.
    const std::shared_ptr<Consumer> self(
        std::move(*static_cast<std::shared_ptr<Consumer>*>(parameter)));
    delete static_cast<std::shared_ptr<Consumer>*>(parameter);
    TRACEHANDLE trace = self->trace;
    self->calls->processTrace(&trace, 1, nullptr, nullptr);
    // Returned without being asked (the session was stopped from outside,
    // or this system cannot consume it): no notice will come.
    std::lock_guard lock(self->mutex);
    if (!self->stopping && self->sink != nullptr) self->sink->Ended();
    return 0;
  }
};

CTraceSession::CTraceSession(const TraceCalls& calls, std::u16string program_path) : calls_(calls) {
  const std::u16string name = TraceSessionName(program_path);
  name_.assign(name.begin(), name.end());
}

CTraceSession::~CTraceSession() { Stop(); }

ULONG CTraceSession::StartSession() {
  TraceProperties properties(false);
  EVENT_TRACE_PROPERTIES& wanted = properties.get();
  wanted.Wnode.ClientContext = 1;  // query performance counter time stamps
  wanted.LogFileMode = EVENT_TRACE_REAL_TIME_MODE | kUseMillisecondFlushTimer;
  wanted.FlushTimer = kTraceFlushMilliseconds;
  wanted.BufferSize = 16;  // KB; with the buffers below a burst of starts fits
  wanted.MinimumBuffers = 4;
  wanted.MaximumBuffers = 64;
  return calls_.startTrace(&session_, name_.c_str(), &wanted);
}

void CTraceSession::StopSessionByName() {
  TraceProperties properties(true);
  calls_.controlTrace(0, name_.c_str(), &properties.get(), EVENT_TRACE_CONTROL_STOP);
}

bool CTraceSession::Start(IProcessNoticeSink& sink, std::u16string& why) {
  Stop();
  if (!calls_.isElevated()) {
    why = u"the program does not run elevated";
    return false;
  }
  // Held while the session runs: a copy of this program that finds it held
  // leaves the session alone.
  const std::wstring lock_name = L"Global\\" + name_;
  lock_.reset(CreateMutexW(nullptr, TRUE, lock_name.c_str()));
  const DWORD lock_error = GetLastError();
  if (!lock_) {
    why = ErrorText(u"the trace session's lock cannot be made", lock_error);
    return false;
  }
  if (lock_error == ERROR_ALREADY_EXISTS) {
    lock_.reset();
    why = u"another copy of this program uses its trace session";
    return false;
  }

  ULONG status = StartSession();
  if (status == ERROR_ALREADY_EXISTS) {
    // Left behind by an earlier run of this program, which no longer holds
    // the lock.
    StopSessionByName();
    status = StartSession();
  }
  if (status != ERROR_SUCCESS) {
    session_ = 0;
    lock_.reset();
    why = ErrorText(u"the trace session cannot be started", status);
    return false;
  }
  status = calls_.enableTrace(session_, &kKernelProcessProvider, EVENT_CONTROL_CODE_ENABLE_PROVIDER,
                              kLevelInformation, kKernelProcessKeyword, 0, 0, nullptr);
  if (status != ERROR_SUCCESS) {
    Stop();
    why = ErrorText(u"the kernel's process events cannot be asked for", status);
    return false;
  }

  consumer_ = std::make_shared<Consumer>();
  Consumer& consumer = *consumer_;
  consumer.calls = &calls_;
  consumer.name = name_;
  consumer.sink = &sink;
  consumer.logfile = {};
  consumer.logfile.LoggerName = consumer.name.data();
  consumer.logfile.ProcessTraceMode =
      PROCESS_TRACE_MODE_REAL_TIME | PROCESS_TRACE_MODE_EVENT_RECORD;
  consumer.logfile.EventRecordCallback = &Consumer::OnEvent;
  consumer.logfile.Context = &consumer;
  consumer.trace = calls_.openTrace(&consumer.logfile);
  if (!IsValidTrace(consumer.trace)) {
    const DWORD error = GetLastError();
    consumer.trace = 0;
    Stop();
    why = ErrorText(u"the trace session cannot be read", error);
    return false;
  }
  auto* parameter = new std::shared_ptr<Consumer>(consumer_);
  thread_.reset(CreateThread(nullptr, 0, &Consumer::Run, parameter, 0, nullptr));
  if (!thread_) {
    const DWORD error = GetLastError();
    delete parameter;
    Stop();
    why = ErrorText(u"the trace session's reader cannot be started", error);
    return false;
  }
  return true;
}

void CTraceSession::Stop() {
  if (consumer_) {
    std::lock_guard lock(consumer_->mutex);
    consumer_->sink = nullptr;
    consumer_->stopping = true;
  }
  if (session_ != 0) {
    // Ends the consumer's ProcessTrace once it has read what was logged.
    TraceProperties properties(true);
    calls_.controlTrace(session_, nullptr, &properties.get(), EVENT_TRACE_CONTROL_STOP);
    session_ = 0;
  }
  if (consumer_ && consumer_->trace != 0) {
    calls_.closeTrace(consumer_->trace);
  }
  if (thread_) WaitForSingleObject(thread_.get(), kConsumerPatienceMilliseconds);
  thread_.reset();  // a consumer still running keeps its own reference
  consumer_.reset();
  lock_.reset();
}

}  // namespace tarrowin
