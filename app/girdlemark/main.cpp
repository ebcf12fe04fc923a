// girdlemark: the operator panel of the laser girdle-marking station. Reads its options, chooses
// the ports, starts the machine and the panel, then serves the operator (or a script of operator
// input) until the panel is closed or a termination signal closes it.
#include <unistd.h>
#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/status_publication.h"
#include "core/machine_state.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "guard/guard.h"
#include "marking/marking_run.h"
#include "marking/run_journal.h"
#include "marking/run_settings.h"
#include "motion/delay.h"
#include "options.h"
#include "panel/command_script.h"
#include "panel/commands/guard_lock.h"
#include "panel/commands/journal_scope.h"
#include "panel/console_link.h"
#include "panel/console_place.h"
#include "panel/console_process.h"
#include "panel/error_report.h"
#include "panel/qt_toolkit.h"
#include "panel/script_runner.h"
#include "ports/direct_ports.h"
#include "ports/guard_link.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "ports/realtime.h"
#include "ports/sim_station.h"
#include "ports/termination.h"
#include "ports/trace.h"
#include "startup/startup.h"
#include "station_lock.h"
#include "status/status_block.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

#ifndef GIRDLEMARK_VERSION
#define GIRDLEMARK_VERSION "0.1.0"
#endif

namespace gm::app {
namespace {

// How often the idle event loop beats the guard's heartbeat: a tenth of its timeout.
constexpr int kGuardBeatMs = static_cast<int>(kHeartbeatTimeoutMs / 10);

// The script of --commands, read and checked before anything runs. False after reporting.
// Only a regular file: a named pipe or a device is refused without waiting on it.
bool ReadScript(const std::string& path, std::vector<ScriptStep>* steps) {
  auto refuse = [&](const std::string& reason) {
    std::fprintf(stderr, "girdlemark: cannot read the commands file %s: %s\n", path.c_str(),
                 reason.c_str());
    return false;
  };
  const std::string kind = NotRegularFileAt(path);
  if (!kind.empty()) return refuse(kind + ", not a regular file");
  int fd;
  try {
    fd = OpenRegularFileForReading(path);
  } catch (const RuntimeError& e) {
    return refuse(e.detail().empty() ? std::strerror(ENOENT) : e.detail());
  }
  std::string text;
  char chunk[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return refuse(std::strerror(error));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  ParsedScript script = ParseScript(text);
  if (!script.error.empty()) {
    std::fprintf(stderr, "girdlemark: %s: %s\n", path.c_str(), script.error.c_str());
    return false;
  }
  *steps = std::move(script.steps);
  return true;
}

bool Unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

const char kNoDisplay[] =
    "girdlemark: no display to open the panel on: %s; start it in a desktop session, or "
    "without a window as QT_QPA_PLATFORM=offscreen girdlemark --commands FILE\n";

// Qt cannot open a display: said in one plain line, exit status 1, instead of Qt's abort.
// Without a platform asked for and with neither display variable set, it is said before Qt
// tries; a display that refuses is caught from Qt's fatal message while the application is
// made, whose other messages of that moment are kept back unless it succeeds.
bool DisplayToOpen() {
  if (Unset("QT_QPA_PLATFORM") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, kNoDisplay, "DISPLAY and WAYLAND_DISPLAY are not set");
    return false;
  }
  return true;
}
struct HeldQtMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldQtMessage>& HeldQtMessages() {
  static std::vector<HeldQtMessage> held;
  return held;
}
QtMessageHandler g_qt_handler = nullptr;
void HoldQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    HeldQtMessages().push_back({type, context.category ? context.category : "", message});
    return;
  }
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  std::string why = "the display cannot be opened";
  if (platform && *platform)
    why = std::string("the Qt platform QT_QPA_PLATFORM=") + platform + " cannot be started";
  else if (display && *display)
    why = std::string("the display DISPLAY=") + display + " cannot be opened";
  std::fprintf(stderr, kNoDisplay, why.c_str());
  std::_Exit(1);
}
void ReleaseQtMessages() {
  qInstallMessageHandler(g_qt_handler);
  for (const HeldQtMessage& m : HeldQtMessages())
    qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()), m.text);
  HeldQtMessages().clear();
}

// The program's folder and the drive folder; the backend, traced and held to a dry run when asked.
// Returns the simulated station, or null on a real machine. Raises RuntimeError for a device,
// trace or marks file that cannot be used; ends the process when another panel holds the folder
// or the port.
std::shared_ptr<SimulatedStation> PrepareMachine(const Options& o) {
  const std::string home =
      o.home.empty() ? QCoreApplication::applicationDirPath().toStdString() : o.home;
  SetProgramFolder(home);
  SetDriveCFolder(o.drive_c.empty() ? ProgramFile("drive_c") : o.drive_c);
  // Before any port is touched or any output file truncated: one panel per folder and port.
  std::string refusal;
  if (!LockStation(o, &refusal)) {
    ReportStartRefusal(refusal);
    EndProcess(kStationInUse);
  }
  // The console's view of this panel, and its requests; without it the panel runs as it does.
  std::string block_problem;
  if (!OpenStatusBlock(home, &block_problem))
    std::fprintf(stderr, "girdlemark: no status block for the console: %s\n",
                 block_problem.c_str());
  // The guard process starts at the first port call, with the backend's device; its page is
  // made now, as the machine trace keeps its buffer there.
  ArmGuard("/proc/self/exe");

  std::shared_ptr<SimulatedStation> station;
  std::shared_ptr<PortBackend> backend;
  if (o.ports == "sim") {
    station = std::make_shared<SimulatedStation>(o.sim);
    backend = station;
  } else {
    backend = MakeDirectBackend(o.ports, o.switch_card_port);
  }
  // The trace sits below the port layer's laser interlock: it shows the bytes as they reach the
  // machine. The routines' own view is traced above it.
  if (!o.trace.empty()) {
    StartTrace(o.trace);
    backend = MakeTracingBackend(backend);
  }
  if (!o.trace_routines.empty()) StartRoutinesTrace(o.trace_routines);
  // Until the port file attaches the register block, the interlock watches it where the station
  // answers (or at the first parallel port's address on a real machine).
  InstallPortBackend(backend, station ? o.sim.register_base : kFirstParallelPortBase);
  // The rule of the laser's off level is given by Main; the dry run's hold needs it only from
  // the first output byte on.
  if (o.laser_interlock) {
    HoldLaserOff();
    std::fputs("girdlemark: laser interlock on: the laser output is held off (dry run)\n", stderr);
  }
  StartStatusPublication(station, o.laser_interlock);
  return station;
}

// The pass time of every Delay; said once when this computer counts too slowly to keep it.
void SetPace(double pass_time_ns) {
  SetPassTime(pass_time_ns);
  OnPassTimeNotKept([](double fastest_ns, double set_ns) {
    std::fprintf(stderr,
                 "girdlemark: this computer cannot keep the pass time of %g ns: one pass of the "
                 "delay count-down takes %.3g ns here at its fastest, so every delay lasts "
                 "longer than set\n",
                 set_ns, fastest_ns);
  });
}

// Steady steps for the thread that drives the ports (this one: the window, the monitor and
// every routine run on it). What the system does not permit is said once; the panel goes on.
void EnterRealtimeOrSayWhy() {
  const RealtimeOutcome outcome = EnterRealtime();
  std::string done;
  if (outcome.real_time_priority)
    done += ", SCHED_FIFO priority " + std::to_string(kPortThreadPriority);
  if (outcome.memory_locked) done += ", memory locked";
  if (outcome.core >= 0) done += ", core " + std::to_string(outcome.core) + " of its own";
  if (!done.empty()) std::fprintf(stderr, "girdlemark: --realtime: %s\n", done.c_str() + 2);
  for (const std::string& note : outcome.notes)
    std::fprintf(stderr, "girdlemark: --realtime: %s\n", note.c_str());
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "girdlemark: %s\nTry 'girdlemark --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("girdlemark %s\n", GIRDLEMARK_VERSION);
    return 0;
  }
  std::vector<ScriptStep> script;
  const bool scripted = !options.commands.empty();
  if (scripted && !ReadScript(options.commands, &script)) return 2;
  if (scripted && !options.monitor && ConsoleLine(script) != 0) {
    std::fprintf(stderr,
                 "girdlemark: %s: line %d: grab-console needs the console: open it with "
                 "--console\n",
                 options.commands.c_str(), ConsoleLine(script));
    return 2;
  }
  if (!DisplayToOpen()) return 1;

  // From here on a termination signal closes the panel as the operator does.
  HandleTerminationSignals();

  // Qt sees none of the program's options; the display comes from the environment.
  static int qt_argc = 1;
  static char* qt_argv[] = {argv[0], nullptr};
  g_qt_handler = qInstallMessageHandler(HoldQtMessage);
  QApplication app(qt_argc, qt_argv);
  ReleaseQtMessages();
  // One style everywhere, so that the panel's colours show as designed.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  const QString platform = QGuiApplication::platformName();
  SetErrorDialogs(!scripted && platform != QLatin1String("offscreen") &&
                  platform != QLatin1String("minimal"));

  std::shared_ptr<SimulatedStation> station;
  try {
    station = PrepareMachine(options);
  } catch (const RuntimeError& e) {
    ReportRuntimeError(e);
    EndProcess(1);
  }

  // The journal of the folder this panel holds; with --marks it measures them against the plan.
  SetJournalPath(options.journal);
  SetJournalIdentity(
      options.station.empty() ? DefaultJournalStation() : options.station,
      options.operator_name.empty() ? DefaultJournalOperator() : options.operator_name,
      GIRDLEMARK_VERSION);
  if (station && !options.sim.marks_path.empty()) SetJournalStation(station);
  SetJournalTroubleReport([](const std::string& words) {
    std::fprintf(stderr, "girdlemark: %s\n", words.c_str());
    ResumeNext([&] { ShowStatus(words); });  // no echo: said once on each
  });

  CurrentMarkingRunSettings() = options.marking;
  SetPace(options.pass_time_ns);
  SetFramePassTime(options.frame_pass_time_ns);
  // The event loop wakes on a signal; a running operation notices it at its next poll.
  std::unique_ptr<QSocketNotifier> wake;
  if (TerminationWakeFd() >= 0) {
    wake = std::make_unique<QSocketNotifier>(TerminationWakeFd(), QSocketNotifier::Read);
    QObject::connect(wake.get(), &QSocketNotifier::activated, [] {
      DrainTerminationWake();
      PollTermination();
      EndIfTerminated();
    });
  }

  auto toolkit = std::make_shared<QtToolkit>();
  InstallToolkit(toolkit);
  InstallPanelHandlers();

  // Start-up: a failure in its first steps ends the program before anything is written.
  AcceptSavedPosition(options.accept_saved_position);
  try {
    Main();
  } catch (const RuntimeError& e) {
    ReportRuntimeError(e, StartupAdvice(e));
    EndProcess(1);
  }
  // An operation that a crash or kill left without its row gets it now, as found; a torn last
  // row is set aside.
  if (const std::string found = JournalAbnormalEnds(); !found.empty()) {
    std::fprintf(stderr, "girdlemark: %s\n", found.c_str());
    ResumeNext([&] { ShowStatus(found); });
  }
  BeginServing();  // a signal that came during start-up closes the panel now
  if (MarkingPanel* panel = toolkit->panel()) {
    StartConsoleLink(*panel);
    // The dry run says so where the operator looks first; its controls stay as they are.
    if (options.laser_interlock)
      panel->setWindowTitle(QString::fromLatin1(kPanelTitle) +
                            QStringLiteral(" - DRY RUN, laser held off"));
  }

  // The idle event loop beats the guard's heartbeat (a running operation beats in its Delays),
  // and says what became of the guard once no operation runs.
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [] {
    TakeGuardLinkChange();
    GuardBeat();
    ShowGuardLinkNews();
  });
  heartbeat.start(kGuardBeatMs);
  // The guard's end wakes the event loop: the laser is held off at once, even at an idle panel.
  std::unique_ptr<QSocketNotifier> guard_watch;
  if (GuardWakeFd() >= 0) {
    guard_watch = std::make_unique<QSocketNotifier>(GuardWakeFd(), QSocketNotifier::Read);
    QObject::connect(guard_watch.get(), &QSocketNotifier::activated, [] {
      DrainGuardWake();
      TakeGuardLinkChange();
      GuardBeat();
      ShowGuardLinkNews();
    });
  }

  // The console: a program of its own beside the panel, reading what the panel publishes.
  std::unique_ptr<ConsoleProcess> monitor;
  if (options.monitor) {
    monitor = std::make_unique<ConsoleProcess>(station, options.laser_interlock);
    // Beside the panel, not over it, where no window manager places windows (Xvfb, a kiosk); a
    // window manager may still move it.
    QRect place(0, 0, 1000, 1000);
    if (MarkingPanel* panel = toolkit->panel()) {
      const QScreen* screen = panel->screen();
      const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
      const QSize minimum(kConsoleMinimumWidth, kConsoleMinimumHeight);
      // On a small screen the panel steps aside so that the console has its room.
      const QPoint panel_at = PanelPlaceForConsole(panel->frameGeometry(), free, minimum);
      if (panel_at != panel->frameGeometry().topLeft()) {
        panel->move(panel_at);
        // Placed before a window manager framed it: its frame may come at once, or late on a
        // busy computer, and push it past the screen's edge. For a minute, whenever the frame
        // stands past an edge, the panel is moved back within; scaled, a frame of one device
        // pixel rounds to none of the window's, so one more pixel is kept.
        auto* framed = new QTimer(panel);
        QObject::connect(
            framed, &QTimer::timeout, panel, [panel, free, framed, ticks = 0]() mutable {
              if (++ticks >= 300) {
                framed->stop();
                framed->deleteLater();
              }
              const QRect f = panel->frameGeometry();
              if (f == panel->geometry()) return;  // not framed yet
              const int slack = panel->devicePixelRatioF() > 1 ? 1 : 0;
              const QPoint at(std::min(f.left(), free.right() + 1 - f.width() - slack),
                              std::min(f.top(), free.bottom() + 1 - f.height() - slack));
              if (at != f.topLeft()) panel->move(at);
            });
        framed->start(200);
      }
      place = PlaceConsoleBeside(panel->frameGeometry(), free, place.size(), minimum);
    }
    std::string why;
    if (!monitor->Start(ProgramFolder(), DriveCFolder(), place, &why))
      std::fprintf(stderr, "girdlemark: the console cannot be started: %s\n", why.c_str());
  }

  // Once the window and the monitor stand, so that every thread Qt has started is kept off the
  // core (threads it starts later begin at the normal priority).
  if (options.realtime) EnterRealtimeOrSayWhy();

  if (scripted && toolkit->panel())
    RunScript(*toolkit->panel(), script, options.commands, monitor.get());  // ends in closing it
  // Closing the panel ends the process in its unload handler; past here nothing is left to do.
  int status = scripted ? 0 : app.exec();
  EndProcess(status);
  return status;
}

}  // namespace
}  // namespace gm::app

int main(int argc, char** argv) {
  // The same executable is the panel's guard process (guard/guard.h), started by the panel.
  if (argc > 1 && std::strcmp(argv[1], gm::kGuardOption) == 0) return gm::RunGuard(argc, argv);
  return gm::app::Run(argc, argv);
}
