// The console's requests on the panel's side.
#include "panel/console_link.h"

#include <QTimer>

#include <array>

#include "motion/console_stop.h"
#include "panel/commands/command_keys.h"
#include "panel/commands/frame_resume.h"
#include "panel/error_report.h"
#include "panel/marking_panel.h"
#include "ports/termination.h"
#include "status/status_block.h"

namespace gm {

namespace {

// The controls the console may click on the idle panel; nothing else it names is done. They are
// the console's own buttons, which the panel's window does not have.
struct ConsoleClick {
  const char* name;
  void (*click)();
};
constexpr std::array<ConsoleClick, 2> kConsoleClicks{{
    {kFrameButtonName, FrameButtonClick},
    {kResumeButtonName, ResumeButtonClick},
}};

const ConsoleClick* AllowedClick(const std::string& name) {
  for (const ConsoleClick& allowed : kConsoleClicks)
    if (name == allowed.name) return &allowed;
  return nullptr;
}

// How often the idle panel looks at the request slot.
constexpr int kRequestPollMs = 20;

void EscOfThePanel() {
  if (TerminationNoticed()) return;  // the program is closing: input goes nowhere
  RunGuarded([] { ForwardKeyToCommands(27); });
}

}  // namespace

bool ConsoleMayClick(const std::string& name) {
  return AllowedClick(name) != nullptr;
}

void AskConsoleStop() {
  PublishedBlock().stop_requests.fetch_add(1, std::memory_order_release);
}

void InstallConsoleStopOfThePanel() {
  InstallConsoleStop(EscOfThePanel);
}

void StartConsoleLink(MarkingPanel& panel) {
  InstallConsoleStopOfThePanel();
  auto* timer = new QTimer(&panel);
  QObject::connect(timer, &QTimer::timeout, &panel, [] {
    // Inside an operation the timer fires at its yields: the requests wait for it to end, but
    // for STOP, which the yields and Delays take themselves.
    if (StoppableOperationRunning() || TerminationNoticed()) return;
    DiscardConsoleStop();  // nothing runs: a STOP now must not stop the next operation
    const ConsoleClick* click = AllowedClick(TakeClickRequest());
    if (click) RunGuarded(click->click);
  });
  timer->start(kRequestPollMs);
}

}  // namespace gm
