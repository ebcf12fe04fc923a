// The error report and the end of the process.
#include "panel/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "files/replace_file.h"
#include "files/station_lock.h"
#include "motion/stepper.h"
#include "panel/console_process.h"
#include "ports/guard_link.h"
#include "ports/line_output.h"
#include "ports/termination.h"
#include "ports/trace.h"
#include "startup/startup.h"
#include "status/status_block.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {
bool g_dialogs = false;
bool g_failed = false;
bool g_serving = false;   // start-up done
bool g_unloaded = false;  // the unload has run (or is running)
bool g_ended = false;
int g_handler_depth = 0;  // RunGuarded calls in progress

// How often an open error box looks for a termination signal.
constexpr int kBoxSignalLookMs = 50;

// The report in a box, where an operator is at the display and no termination signal ends the
// program. A signal that comes while the box waits for its click closes it: nobody is to click
// it for the program to end.
void ShowErrorBox(const std::string& report) {
  PollTermination();
  if (!g_dialogs || !QApplication::instance() || TerminationNoticed()) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("girdlemark"),
                  QString::fromStdString(report), QMessageBox::Ok);
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &box, [&box] {
    PollTermination();
    if (TerminationNoticed()) box.reject();
  });
  look.start(kBoxSignalLookMs);
  box.exec();
}

struct HandlerScope {
  HandlerScope() { ++g_handler_depth; }
  ~HandlerScope() { --g_handler_depth; }
};
std::function<void(int)>& EndHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void SetErrorDialogs(bool on) {
  g_dialogs = on;
}

void ReportRuntimeError(const RuntimeError& error, const std::string& advice) {
  std::string report = error.Report();
  std::fprintf(stderr, "girdlemark: %s\n", report.c_str());
  if (!advice.empty()) {
    std::fprintf(stderr, "girdlemark: %s\n", advice.c_str());
    report += "\n\n" + advice;
  }
  std::fflush(stderr);
  // A signal's ending waits for nobody: its report goes to the standard error stream only.
  ShowErrorBox(report);
}

void ReportStartRefusal(const std::string& words) {
  std::fprintf(stderr, "girdlemark: %s\n", words.c_str());
  std::fflush(stderr);
  ShowErrorBox(words);
}

void NoteFailure() {
  g_failed = true;
}

void EndProcess(int status) {
  // Every way here comes after the last latch. The traces' closing lines and the last buffered
  // lines first (a write that fails here is said now; killed meanwhile, the guard still completes
  // the trace), then the guard has nothing left to do.
  if (!EndHook()) {
    CloseLineOutputs();
    GuardGoodbye();
    CloseStatusBlock();
    EndStartedConsole();
  }
  const int signal = TerminationSignal();
  if (status == 0 && signal != 0) status = 128 + signal;
  if (status == 0 && (g_failed || OutputLost())) status = 1;
  if (signal != 0 && !g_ended)
    std::fprintf(stderr, "girdlemark: %s\n", TerminationReport().c_str());
  g_ended = true;
  if (EndHook()) {
    EndHook()(status);
    return;
  }
  // Every open stream (trace, marks, standard output) is flushed and no half-made file is left;
  // nothing else runs: no destructor may touch the window or the ports on the way out.
  RemoveFilesBeingWritten();
  RemoveHeldLockFiles();
  std::fflush(nullptr);
  std::_Exit(status);
}

void ResetErrorReport() {
  g_dialogs = false;
  g_failed = false;
  g_serving = false;
  g_unloaded = false;
  g_ended = false;
  g_handler_depth = 0;
  EndHook() = nullptr;
}

void UnloadAndEnd() {
  if (g_unloaded) return;
  g_unloaded = true;
  try {
    if (const auto& unload = CurrentPanelHandlers().unload) unload();
  } catch (const RuntimeError& error) {
    // The position file is not written: the failing port write came first.
    ReportRuntimeError(error);
    EndProcess(1);
    return;
  }
  EndProcess(0);
}

void HandleTerminationSignals() {
  InstallTerminationHandlers();
  ConnectTermination([](int status) { EndProcess(status); });
}

void BeginServing() {
  g_serving = true;
  PollTermination();
  EndIfTerminated();
}

void EndIfTerminated() {
  if (!g_serving || g_handler_depth != 0) return;
  if (TerminationNoticed()) {
    UnloadAndEnd();
    return;
  }
  // A stopping signal: the laser is held off already and no operation runs now.
  if (TakeOwedStop()) StopForSignal();
}

void SetProcessEndHook(std::function<void(int status)> hook) {
  EndHook() = std::move(hook);
}

void RunGuarded(const std::function<void()>& handler) {
  {
    HandlerScope scope;
    try {
      handler();
    } catch (const RuntimeError& error) {
      // The program ends here, possibly in the middle of a marking run or a turn with the laser
      // on: one last latch with the laser bit at its off level, whatever fails on the way.
      HoldTraceWrites();  // nothing waits on the trace before the laser is off
      ResumeNext([] {
        Machine().OutputBits = WithLaserLevel(Machine().OutputBits, false);
        LatchPhases();
      });
      ReleaseTraceWrites();
      ReportRuntimeError(error);
      EndProcess(1);
      return;
    }
  }
  EndIfTerminated();
}

}  // namespace gm
