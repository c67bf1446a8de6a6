/*
 * Turns a fatal signal into a small file, and that file back into readable text in a later run.
 * Enabling copies the paths and process name into one static block before installing the handler,
 * which works from that block and needs no reporter object. The handler packs a report, writes it
 * under a temporary name and renames it. Reading goes load, parse, format, then purge, and parse
 * checks the bytes again because a file can hold anything.
 */
#include "platform/device/CrashReporter.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crash_report.pb-c.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Paths.h"

namespace platform {
namespace {

// Written into each report and compared by parse, which refuses any other number. Raise it when
// stored fields change meaning, so that a report left in the earlier layout is dropped rather than
// misread.
constexpr uint32_t kReportVersion = 1;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr const char* kReportFileName = "pending.crashreport";

// Everything the handler touches is prepared before a crash: no allocation, no locks in the handler.
struct HandlerState {
  char path[PATH_MAX];
  char tempPath[PATH_MAX];
  char processName[256];
  uint64_t frames[CrashReporter::kMaxFrames + 1];
  uint8_t packed[CrashReporter::kMaxReportBytes];
  // Set by the first crashing thread and never cleared, so the static buffers have a single
  // writer.
  std::atomic<bool> handling{false};
};
HandlerState g_state;
alignas(16) uint8_t g_alternateStack[64 * 1024];

void writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Reads the program counter saved when the signal arrived. Returns 0 on other processors, and the
// handler then stores no such entry.
uint64_t interruptedPc(void* context) {
#if defined(__x86_64__)
  return static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uint64_t>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

// Runs on the crashed thread. Only async-signal-safe calls: clock_gettime, syscall, open, write, close,
// rename, signal, raise; backtrace is loaded before any crash (enable calls it once) and packing writes into
// a fixed buffer. The wall time comes from the system clock here: the process clock is not safe to read.
void onFatalSignal(int sig, siginfo_t* info, void* context) {
  if (g_state.handling.exchange(true)) {
    // Another thread is writing its report; the process ends when it is done.
    for (;;) pause();
  }
  void* frames[CrashReporter::kMaxFrames];
  int count = backtrace(frames, static_cast<int>(CrashReporter::kMaxFrames));
  // With 10 frames from backtrace, entries 2 to 9 are kept, so n ends at 9 once the interrupted
  // address is in front. A full 128 gives 127, within the array.
  size_t n = 0;
  if (uint64_t pc = interruptedPc(context)) g_state.frames[n++] = pc;
  // The first frames are this handler and the kernel's return trampoline.
  for (int i = 2; i < count && n <= CrashReporter::kMaxFrames; ++i)
    g_state.frames[n++] = reinterpret_cast<uint64_t>(frames[i]);

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Optional fields are packed only when their has_ flag is set. The name and the addresses point
  // into g_state, so nothing is copied or allocated.
  Kivo__Crash__StoredCrashReport report = KIVO__CRASH__STORED_CRASH_REPORT__INIT;
  report.version = kReportVersion;
  report.signal = sig;
  report.has_code = 1;
  report.code = info ? info->si_code : 0;
  report.has_fault_address = 1;
  report.fault_address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
  report.time_micros = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  report.has_thread_id = 1;
  report.thread_id = static_cast<uint64_t>(syscall(SYS_gettid));
  report.has_process_id = 1;
  report.process_id = getpid();
  report.process_name = g_state.processName;
  report.n_return_addresses = n;
  report.return_addresses = g_state.frames;

  // pack takes no capacity, so the size must be checked first. A report that does not fit is
  // dropped.
  if (kivo__crash__stored_crash_report__get_packed_size(&report) <= sizeof g_state.packed) {
    size_t size = kivo__crash__stored_crash_report__pack(&report, g_state.packed);
    // O_TRUNC empties a partial file left by an earlier attempt. Both names lie in one directory,
    // so the rename stays within it and replaces an older pending report.
    int fd = ::open(g_state.tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      writeAll(fd, g_state.packed, size);
      ::close(fd);
      // The whole report appears at once, or none.
      ::rename(g_state.tempPath, g_state.path);
    }
  }
  // End the process as the signal would have without us.
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one stays pending and takes the
  // default action when the handler returns. The parent then sees the real signal as the cause of
  // death.
  raise(sig);
}

// Refuses text that does not fit, since a shortened path would name another file. The terminating
// null counts: a capacity of 256 takes at most 255 characters.
bool copyPath(char* out, size_t capacity, const std::string& text) {
  if (text.size() + 1 > capacity) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

std::string signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
  }
  return "signal " + std::to_string(sig);
}

// Code numbers overlap between signals: 1 is SEGV_MAPERR for SIGSEGV but BUS_ADRALN for SIGBUS, so
// both are tested. The SI_ codes tell how a signal was sent and apply to any of them.
std::string codeName(int sig, int code) {
  if (sig == SIGSEGV && code == SEGV_MAPERR) return "SEGV_MAPERR";
  if (sig == SIGSEGV && code == SEGV_ACCERR) return "SEGV_ACCERR";
  if (sig == SIGBUS && code == BUS_ADRALN) return "BUS_ADRALN";
  if (sig == SIGBUS && code == BUS_ADRERR) return "BUS_ADRERR";
  if (sig == SIGBUS && code == BUS_OBJERR) return "BUS_OBJERR";
  if (sig == SIGILL && code == ILL_ILLOPC) return "ILL_ILLOPC";
  if (sig == SIGFPE && code == FPE_INTDIV) return "FPE_INTDIV";
  if (code == SI_USER) return "SI_USER";
  if (code == SI_TKILL) return "SI_TKILL";
  return std::to_string(code);
}

std::string hex(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

// "<module>  <address>  <symbol> + <offset>", the symbol demangled; the module alone where no symbol is known.
std::string describeFrame(uint64_t address, bool isReturnAddress) {
  // A return address points after its call: look up the call itself.
  const uint64_t lookup = isReturnAddress && address > 0 ? address - 1 : address;
  Dl_info dl{};
  std::string module = "???";
  std::string symbol;
  if (dladdr(reinterpret_cast<void*>(lookup), &dl) != 0) {
    if (dl.dli_fname && *dl.dli_fname) {
      module = dl.dli_fname;
      if (auto slash = module.rfind('/'); slash != std::string::npos) module = module.substr(slash + 1);
    }
    if (dl.dli_sname) {
      int status = 0;
      // Names that are not mangled C++, such as extern "C" functions, give a nonzero status and
      // are shown as they are. The demangler allocates with malloc, hence free as the deleter.
      std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(dl.dli_sname, nullptr, nullptr, &status),
                                                       std::free);
      symbol = status == 0 && demangled ? demangled.get() : dl.dli_sname;
      // The offset counts from the original address, not from the one looked up: 0x1010 in a
      // symbol at 0x1000 shows as + 16.
      symbol += " + " + std::to_string(address - reinterpret_cast<uint64_t>(dl.dli_saddr));
    } else if (dl.dli_fbase) {
      symbol = module + " + " + std::to_string(address - reinterpret_cast<uint64_t>(dl.dli_fbase));
    }
  }
  if (module.size() < 32) module.resize(32, ' ');
  return module + " " + hex(address) + (symbol.empty() ? "" : " " + symbol);
}

}  // namespace

CrashReporter& CrashReporter::sharedReporter() { return SharedObject<CrashReporter>::get("CrashReporter"); }

void CrashReporter::resetSharedObject() { SharedObject<CrashReporter>::reset(); }

CrashReporter::CrashReporter() : CrashReporter(Paths::join(Paths::cachesDirectory(), "CrashReports")) {}

// path_ is built from the member because the parameter has been moved from by then. This needs
// directory_ to stay declared before path_, as members are initialized in declaration order.
CrashReporter::CrashReporter(std::string directory)
    : directory_(std::move(directory)), path_(Paths::join(directory_, kReportFileName)) {}

// sigaction must come last: a signal may arrive as soon as a handler is in place, and by then the
// paths, the unwinder and the spare stack have to be ready.
bool CrashReporter::enableCrashReporter(Error* error) {
  auto fail = [error](int code, const std::string& why) {
    if (error) *error = Error("CrashReporterErrorDomain", code, why);
    return false;
  };
  if (!Paths::ensureDirectory(directory_)) return fail(errno, "cannot create " + directory_);
  std::string name = "kivo";
  if (FILE* f = fopen("/proc/self/comm", "r")) {
    char comm[64] = {};
    if (fgets(comm, sizeof comm, f)) {
      name = comm;
      while (!name.empty() && name.back() == '\n') name.pop_back();
    }
    fclose(f);
  }
  if (!copyPath(g_state.path, sizeof g_state.path, path_) ||
      !copyPath(g_state.tempPath, sizeof g_state.tempPath, path_ + ".partial"))
    return fail(ENAMETOOLONG, "report path too long");
  copyPath(g_state.processName, sizeof g_state.processName, name.substr(0, sizeof g_state.processName - 1));

  // backtrace loads its unwinder on first use, which must not happen inside the handler.
  void* warm[2];
  (void)backtrace(warm, 2);

  // A stack overflow leaves no stack to run the handler on: give the enabling thread a spare one.
  stack_t spare{};
  spare.ss_sp = g_alternateStack;
  spare.ss_size = sizeof g_alternateStack;
  sigaltstack(&spare, nullptr);

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  // SA_ONSTACK uses the spare stack only in a thread that has registered one; elsewhere the
  // handler runs on the thread's normal stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals)
    if (sigaction(sig, &action, nullptr) != 0) return fail(errno, std::string("cannot handle ") + signalName(sig));
  return true;
}

bool CrashReporter::hasPendingCrashReport() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<Bytes> CrashReporter::loadPendingCrashReport(Error* error) const {
  auto fail = [error](int code, const std::string& why) -> std::optional<Bytes> {
    if (error) *error = Error(kPosixErrorDomain, code, why);
    return std::nullopt;
  };
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno, std::string("no crash report: ") + std::strerror(errno));
  Bytes data;
  uint8_t buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(err, std::string("cannot read the crash report: ") + std::strerror(err));
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
    // Checked after each block, so at most 65536 + 4096 bytes are collected before giving up on a
    // huge file. Exactly 65536 is accepted.
    if (data.size() > kMaxReportBytes) {
      ::close(fd);
      return fail(EFBIG, "crash report too large");
    }
  }
  ::close(fd);
  return data;
}

bool CrashReporter::purgePendingCrashReport() {
  ::unlink((path_ + ".partial").c_str());
  // A missing file counts as success, so purging twice returns true both times.
  return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

std::optional<CrashReport> CrashReporter::parse(const Bytes& data) {
  if (data.size() > kMaxReportBytes) return std::nullopt;
  Kivo__Crash__StoredCrashReport* stored =
      kivo__crash__stored_crash_report__unpack(nullptr, data.size(), data.data());
  if (!stored) return std::nullopt;
  std::optional<CrashReport> out;
  // Bytes can unpack well and still be no usable report. The handler stores at most kMaxFrames + 1
  // addresses, so 129 pass and 130 are refused.
  if (stored->version == kReportVersion && stored->signal > 0 && stored->n_return_addresses <= kMaxFrames + 1) {
    CrashReport r;
    r.signal = stored->signal;
    r.code = stored->has_code ? stored->code : 0;
    r.faultAddress = stored->has_fault_address ? stored->fault_address : 0;
    r.timeMicros = stored->time_micros;
    r.threadId = stored->has_thread_id ? stored->thread_id : 0;
    r.processId = stored->has_process_id ? stored->process_id : 0;
    r.processName = stored->process_name ? stored->process_name : "";
    r.returnAddresses.assign(stored->return_addresses, stored->return_addresses + stored->n_return_addresses);
    out = std::move(r);
  }
  // Reached whether or not the checks passed, so a refused report is freed as well.
  kivo__crash__stored_crash_report__free_unpacked(stored, nullptr);
  return out;
}

std::string CrashReporter::formatText(const CrashReport& report) {
  DateFormatter formatter("yyyy-MM-dd HH:mm:ss.SSS Z");
  std::string text;
  text += "Process:         " + report.processName + " [" + std::to_string(report.processId) + "]\n";
  text += "Date/Time:       " + formatter.stringFromDate(Date::fromMicros(report.timeMicros)) + "\n";
  text += "Crashed Thread:  " + std::to_string(report.threadId) + "\n\n";
  text += "Exception Type:  " + signalName(report.signal) + "\n";
  text += "Exception Codes: " + codeName(report.signal, report.code) + " at " + hex(report.faultAddress) + "\n\n";
  text += "Thread " + std::to_string(report.threadId) + " Crashed:\n";
  for (size_t i = 0; i < report.returnAddresses.size(); ++i) {
    std::string index = std::to_string(i);
    index.resize(4, ' ');
    // Entry 0 is taken as the interrupted instruction and looked up as it stands; the later ones
    // are return addresses.
    text += index + describeFrame(report.returnAddresses[i], i > 0) + "\n";
  }
  return text;
}

}  // namespace platform
