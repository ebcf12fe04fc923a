// The error report and the end of the process.
#include "panel/error_report.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "motion/stepper.h"

namespace gm {

namespace {
bool g_dialogs = false;
bool g_failed = false;
std::function<void(int)>& EndHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void SetErrorDialogs(bool on) {
  g_dialogs = on;
}
bool ErrorDialogs() {
  return g_dialogs;
}

void ReportRuntimeError(const RuntimeError& error) {
  const std::string report = error.Report();
  std::fprintf(stderr, "girdlemark: %s\n", report.c_str());
  std::fflush(stderr);
  if (g_dialogs && QApplication::instance())
    QMessageBox::critical(nullptr, QStringLiteral("girdlemark"), QString::fromStdString(report));
}

void NoteFailure() {
  g_failed = true;
}
void ClearNotedFailure() {
  g_failed = false;
}

void EndProcess(int status) {
  if (status == 0 && g_failed) status = 1;
  if (EndHook()) {
    EndHook()(status);
    return;
  }
  // Every open stream (trace, marks, standard output) is flushed; nothing else runs: no
  // destructor may touch the window or the ports on the way out.
  std::fflush(nullptr);
  std::_Exit(status);
}

void ResetErrorReport() {
  g_dialogs = false;
  g_failed = false;
  EndHook() = nullptr;
}

void SetProcessEndHook(std::function<void(int status)> hook) {
  EndHook() = std::move(hook);
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const RuntimeError& error) {
    // The program ends here, possibly in the middle of a marking run or a turn with the laser
    // on: one last latch with the laser bit at its off level, whatever fails on the way.
    ResumeNext([] {
      Machine().OutputBits = WithLaserLevel(Machine().OutputBits, false);
      LatchPhases();
    });
    ReportRuntimeError(error);
    EndProcess(1);
  }
}

}  // namespace gm
