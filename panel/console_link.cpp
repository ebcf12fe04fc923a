// The console's requests on the panel's side.
#include "panel/console_link.h"

#include <QTimer>

#include <algorithm>
#include <array>

#include "motion/console_stop.h"
#include "panel/commands/command_keys.h"
#include "panel/error_report.h"
#include "panel/marking_panel.h"
#include "panel/operator_input.h"
#include "platform/controls.h"
#include "platform/status_block.h"
#include "platform/termination.h"

namespace gm {

namespace {

// The controls the console may click on the idle panel; nothing else it names is done.
constexpr std::array<const char*, 0> kConsoleClicks{};

// How often the idle panel looks at the request slot.
constexpr int kRequestPollMs = 20;

void EscOfThePanel() {
  if (TerminationNoticed()) return;  // the program is closing: input goes nowhere
  RunGuarded([] { ForwardKeyToCommands(27); });
}

}  // namespace

bool ConsoleMayClick(const std::string& name) {
  return std::any_of(kConsoleClicks.begin(), kConsoleClicks.end(),
                     [&](const char* allowed) { return name == allowed; });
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
  QObject::connect(timer, &QTimer::timeout, &panel, [&panel] {
    // Inside an operation the timer fires at its yields: the requests wait for it to end, but
    // for STOP, which the yields and Delays take themselves.
    if (StoppableOperationRunning() || TerminationNoticed()) return;
    DiscardConsoleStop();  // nothing runs: a STOP now must not stop the next operation
    const std::string name = TakeClickRequest();
    if (name.empty() || !ConsoleMayClick(name)) return;
    const ControlId id = ControlByName(name);
    if (id != ControlId::None) ClickControl(panel, id);
  });
  timer->start(kRequestPollMs);
}

}  // namespace gm
