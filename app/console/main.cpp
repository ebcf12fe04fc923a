// girdlemark-console: the console as a program of its own. It reads only the status block of a
// program folder (and the point file and para.txt there), shows what the panel published, and
// sends STOP through the block. It attaches to the panel that publishes there whenever one does,
// says NO PANEL when none does (with what it last saw of a panel that ended, and what the guard
// did then), and can be closed and started at any time: the panel never waits for it. One console
// shows a folder: a new one ends the one before.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/console/panel_window.h"
#include "app/console/run_monitor.h"
#include "console/console_mirror.h"
#include "console/console_state.h"
#include "files/console_claim.h"
#include "files/paths.h"
#include "panel/console_commands.h"
#include "panel/console_place.h"
#include "panel/panel_icon.h"
#include "status/status_block.h"

namespace {

// The usage line and one line per option; the reference is girdlemark-console(1).
const char kHelp[] =
    "Usage: girdlemark-console [--home DIR] [--drive-c DIR] [--place X,Y,W,H]\n"
    "                          [--grab FILE [--grab-after MS] [--state FILE] [--regions FILE]]\n"
    "                          [--click NAME[@MS]]... [-h | --help] [--version]\n"
    "The console of the girdlemark panel of a program folder, in a window of its own.\n"
    "\n"
    "  --home DIR          the program folder (default: the current folder)\n"
    "  --drive-c DIR       where c:\\ lies, for the point file (default DIR/drive_c)\n"
    "  --place X,Y,W,H     the window's frame on the screen (default: beside the panel)\n"
    "  --grab FILE         a picture of the window to FILE (PNG), then close\n"
    "  --grab-after MS     with --grab: the picture after MS milliseconds (1000)\n"
    "  --state FILE        with --grab: the banner's names and the side texts to FILE\n"
    "  --regions FILE      with --grab: the window's size and its parts' places to FILE\n"
    "  --click NAME[@MS]   click the console's button NAME after MS milliseconds (200)\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "\n"
    "The console's commands, its states and what it shows: see girdlemark-console(1).\n";

// Set in the environment of a console started again at a smaller scale (below).
constexpr char kRefitVariable[] = "GIRDLEMARK_CONSOLE_REFIT";
// Room a window manager's frame takes around the console, in its own pixels.
constexpr int kFrameRoomWidth = 12, kFrameRoomHeight = 36;

constexpr int kRefreshMs = 33;     // about 30 looks at the block a second while it changes
constexpr int kQuietLookMs = 100;  // and 10 once nothing new came for kQuietAfter: each look
                                   // wakes the process, the dearest part of an idle second
constexpr std::chrono::seconds kQuietAfter{1};
constexpr std::chrono::milliseconds kAttachTry{250};  // how often a console without a panel
                                                      // looks for one
// The longest a look that finds nothing new goes without a refresh, for what changes without a
// publication: the clock's texts (once a second at most), the point file, the journal.
constexpr std::chrono::milliseconds kUnpublishedRefresh{250};

// The command line as read, before anything acts on it. An empty drive_c means main derives the
// folder from home, and an empty grab, state or regions means that output is not asked for.
struct Options {
  std::string home = ".";
  std::string drive_c;
  std::string grab, state, regions;
  int grab_after_ms = 1000;
  struct Click {
    std::string name;
    int after_ms = 200;
  };
  std::vector<Click> clicks;
  // Tells a given --place from none, as four zeros in the fields below could mean either. The
  // constructor leaves the window's geometry to the system unless this is set.
  bool placed = false;
  int x = 0, y = 0, w = 0, h = 0;
};

bool Parse(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::printf("girdlemark-console %s\n", GIRDLEMARK_VERSION);
      std::exit(0);
    } else if (a == "--home") {
      if (!value(&o->home)) return false;
    } else if (a == "--drive-c") {
      if (!value(&o->drive_c)) return false;
    } else if (a == "--grab") {
      if (!value(&o->grab)) return false;
    } else if (a == "--state") {
      if (!value(&o->state)) return false;
    } else if (a == "--regions") {
      if (!value(&o->regions)) return false;
    } else if (a == "--grab-after") {
      if (!value(&v)) return false;
      o->grab_after_ms = std::atoi(v.c_str());
    } else if (a == "--click") {
      if (!value(&v)) return false;
      Options::Click click;
      const size_t at = v.find('@');
      click.name = v.substr(0, at);
      if (at != std::string::npos) click.after_ms = std::atoi(v.c_str() + at + 1);
      if (click.name.empty()) {
        *error = "--click needs a button's name";
        return false;
      }
      o->clicks.push_back(click);
    } else if (a == "--place") {
      if (!value(&v)) return false;
      if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &o->x, &o->y, &o->w, &o->h) != 4) {
        *error = "--place needs X,Y,W,H, not '" + v + "'";
        return false;
      }
      o->placed = true;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

// "hh:mm:ss" of a time given as the steady clock's nanoseconds (a publication's), on the wall
// clock.
std::string WallTimeOfMonotonic(int64_t ns) {
  using namespace std::chrono;
  const auto ago = steady_clock::now().time_since_epoch() - nanoseconds(ns);
  return gm::ClockTime(system_clock::now() - duration_cast<system_clock::duration>(ago));
}

// The window and what it follows.
class Console {
 public:
  explicit Console(const Options& o)
      : home_(o.home), window_(std::make_shared<gm::PublishedStation>(&record_), false, [this] {
          view_->AskStop();
        }) {
    window_.setWindowIcon(gm::PanelIcon());
    window_.setAttribute(Qt::WA_ShowWithoutActivating);  // the keyboard stays with the panel
    commands_ = new gm::ConsoleCommands(&window_.watch(),
                                        [this](const std::string& name) { view_->AskClick(name); });
    window_.AddSideWidget(commands_);
    if (o.placed && !std::getenv(kRefitVariable))
      frame_ = QRect(o.x, o.y, o.w, o.h);
    else
      frame_ = PlaceBesidePanel(o.home);  // --place was in the pixels of the scale before
    if (frame_.isValid()) {
      // The frame's place: the title bar and borders are inside it, never above the screen.
      window_.move(frame_.topLeft());
      window_.resize(frame_.size());
    }
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

  void Start() {
    window_.show();
    // The window manager's frame is known once it has framed the window: the window is made
    // that much smaller, so that the whole frame stands where it was placed.
    if (frame_.isValid()) {
      // At once and then, on a busy computer, until the frame is known (10 s at most).
      QObject::connect(&fit_timer_, &QTimer::timeout, [this] {
        FitFrame();
        if (window_.frameGeometry() != window_.geometry() || ++fit_ticks_ >= 50) fit_timer_.stop();
      });
      fit_timer_.start(200);
      QTimer::singleShot(50, [this] { FitFrame(); });
    }
    Tick();
    timer_.start(kRefreshMs);
  }
  gm::RunMonitor& window() { return window_; }
  // "console state=NAME... panel=PID", or "... panel=none" without a live panel.
  std::string StateLine() const {
    const pid_t pid = view_->attached() ? view_->LivePanel() : 0;
    return "console state=" + window_.StateLine() +
           " panel=" + (pid ? std::to_string(pid) : std::string("none"));
  }
  // The side texts, "row LABEL: VALUE" a line.
  std::string RowLines() const {
    std::string text;
    for (const std::vector<std::string>& lines :
         {window_.watch().RunLines(), window_.watch().StationLines()})
      for (const std::string& line : lines) text += "row " + line + "\n";
    return text;
  }

 private:
  // Where the panel's --console puts the console: beside the live panel's window, on the first
  // side with room (none found: the toolkit's own place).
  static QRect PlaceBesidePanel(const std::string& home) {
    gm::StatusBlockView probe;
    const pid_t pid = probe.Attach(home) ? probe.LivePanel() : 0;
    const std::optional<QRect> panel = PanelWindowFrame(pid);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!panel || !screen) return {};
    const QSize minimum(gm::kConsoleMinimumWidth, gm::kConsoleMinimumHeight);
    return gm::PlaceConsoleBeside(*panel, screen->availableGeometry(), QSize(1000, 1000), minimum);
  }

  void FitFrame() {
    const QRect now = window_.frameGeometry();
    // At a fractional scale the frame's pixels round either way: one more keeps it within.
    const qreal ratio = window_.devicePixelRatioF();
    const int rounding = ratio == std::floor(ratio) ? 0 : 1;
    const QSize margins = now.size() - window_.size() + QSize(rounding, rounding);
    const QSize client = (frame_.size() - margins).expandedTo(window_.minimumSize());
    if (window_.size() != client) window_.resize(client);
    if (window_.frameGeometry().topLeft() != frame_.topLeft()) window_.move(frame_.topLeft());
  }

  void Tick() {
    bool live = view_->attached() && view_->LivePanel() != 0;
    const auto now = std::chrono::steady_clock::now();
    if (!live && (now - attach_tried_ >= kAttachTry || !looked_)) {
      // Look for a panel now and then, not at every refresh. The block of a panel that ended
      // stays mapped until a panel publishes again: it holds what was last seen, and the guard's
      // word.
      attach_tried_ = now;
      looked_ = true;
      auto probe = std::make_unique<gm::StatusBlockView>();
      const bool attached = probe->Attach(home_);
      probe_refusal_ = probe->refusal();
      SayRefusal(probe_refusal_);
      if (attached && (probe->LivePanel() || !view_->attached())) {
        view_ = std::move(probe);
        live = view_->LivePanel() != 0;
      }
    }
    if (live != was_live_) {
      // Another panel, or none: its captions and its record start afresh.
      if (live) {
        captions_taken_ = 0;
        record_ = gm::StatusRecord{};
        window_.watch().ForgetRun();
      }
      was_live_ = live;
    }
    if (!live) {
      ShowNoPanel();
      if (!probe_refusal_.empty()) SayInTitle("no panel: " + probe_refusal_);
      return;
    }
    window_.watch().TellPanelGone(std::nullopt);
    // stays torn: a panel stopped
    if (!gm::ReadStatusRecord(*view_->block(), incoming_.get())) return;
    // A record no panel publishes is not shown, and the last one shown is kept; it is read again
    // at the next refresh.
    const std::string problem = gm::RecordProblem(*incoming_);
    if (problem != unreadable_ && !problem.empty())
      std::fprintf(stderr, "girdlemark-console: status unreadable: %s\n", problem.c_str());
    unreadable_ = problem;
    if (!problem.empty()) {
      SayInTitle("status unreadable");
      refreshed_ = false;  // the title says so until the next refresh
      return;
    }
    record_ = *incoming_;
    if (!RefreshDue(true, std::string())) return;
    gm::MirrorCheckedRecord(record_);  // RecordProblem passed it above
    if (window_.watch().has_station()) window_.watch().CatchRunStart();
    window_.watch().TellPositionUncertain(record_.flags & gm::kStatusPositionUncertain);
    const bool dry = record_.flags & gm::kStatusDryRun;
    window_.watch().TellInterlock(dry);
    window_.setWindowTitle(dry ? QStringLiteral("Console - DRY RUN, laser held off")
                               : QStringLiteral("Console"));
    for (const gm::ConsoleMessage& m : gm::NewCaptions(record_, &captions_taken_))
      window_.AddMessage(m);
    window_.RefreshNow();
    commands_->Update(&record_);
    Refreshed(true, std::string());
  }

  // Whether a look at the block calls for a refresh: something new to show (a publication, a
  // panel come or gone, another word of the one that ended, a path the console put in the plots
  // itself), or the last refresh is kUnpublishedRefresh old. Otherwise the window shows it all.
  // The looks come faster again with anything new.
  bool RefreshDue(bool live, const std::string& gone) {
    const bool news = !refreshed_ || live != refreshed_live_ ||
                      record_.publications != refreshed_publications_ || gone != refreshed_gone_ ||
                      window_.watch().plan_version() != refreshed_plan_;
    const auto now = std::chrono::steady_clock::now();
    if (news) news_at_ = now;
    const int interval = now - news_at_ < kQuietAfter ? kRefreshMs : kQuietLookMs;
    if (timer_.interval() != interval) timer_.setInterval(interval);
    return news || now - refreshed_at_ >= kUnpublishedRefresh;
  }
  void Refreshed(bool live, std::string gone) {
    refreshed_ = true;
    refreshed_live_ = live;
    refreshed_publications_ = record_.publications;
    refreshed_gone_ = std::move(gone);
    refreshed_plan_ = window_.watch().plan_version();
    refreshed_at_ = std::chrono::steady_clock::now();
  }

  // No panel publishes: nothing is shown as live, the values are those last seen of the panel
  // that ended (its record as it left it), and the guard's word says what became of the laser.
  void ShowNoPanel() {
    gm::PanelGone gone;
    if (gm::StatusBlock* block = view_->attached() ? view_->block() : nullptr) {
      if (record_.publications == 0) {
        gm::StatusRecord left{};
        if (gm::ReadStatusRecord(*block, &left, 100) && left.publications > 0) {
          record_ = left;
          gm::MirrorRecord(record_);
          window_.watch().TellPositionUncertain(record_.flags & gm::kStatusPositionUncertain);
        }
      }
      if (record_.publications > 0) {
        // Worked out once for each record: the two clocks read again at every refresh could
        // put it a second either side and redraw it.
        if (record_.published_ns != last_seen_ns_ || last_seen_.empty()) {
          last_seen_ = WallTimeOfMonotonic(record_.published_ns);
          last_seen_ns_ = record_.published_ns;
        }
        gone.last_seen = last_seen_;
      }
      gone.closed = block->panel_pid.load(std::memory_order_acquire) == 0;
      if (block->guard_word.load(std::memory_order_acquire) == gm::kGuardLatchedOff) {
        gone.guard_latched = true;
        gone.guard_time = gm::ClockTime(std::chrono::system_clock::time_point(
            std::chrono::milliseconds(block->guard_latched_unix_ms.load())));
      }
    }
    const std::string said = gone.last_seen + '\n' + std::to_string(gone.closed) +
                             std::to_string(gone.guard_latched) + gone.guard_time + '\n' +
                             probe_refusal_;
    if (!RefreshDue(false, said)) return;
    window_.watch().TellPanelGone(gone);
    window_.watch().TellInterlock(false);
    window_.setWindowTitle(QStringLiteral("Console - no panel"));
    commands_->Update(nullptr);
    window_.RefreshNow();
    Refreshed(false, said);
  }

  // A block that stood there and was not taken (another user's, a link, a dead panel's id now
  // someone else's) is named once on the standard error stream.
  void SayRefusal(const std::string& refusal) {
    if (refusal == refusal_said_) return;
    refusal_said_ = refusal;
    if (!refusal.empty()) std::fprintf(stderr, "girdlemark-console: %s\n", refusal.c_str());
  }
  void SayInTitle(const std::string& words) {
    window_.setWindowTitle(QStringLiteral("Console - ") + QString::fromStdString(words));
  }

  std::string home_;
  std::string refusal_said_;
  std::string probe_refusal_;  // why the last look found no block to take
  QRect frame_;  // where the window's frame is to stand; invalid: where the toolkit puts it
  std::unique_ptr<gm::StatusBlockView> view_ = std::make_unique<gm::StatusBlockView>();
  gm::StatusRecord record_{};
  std::unique_ptr<gm::StatusRecord> incoming_ = std::make_unique<gm::StatusRecord>();
  std::string unreadable_;  // why the last record read could not be shown
  std::string last_seen_;   // "hh:mm:ss" of the publication at last_seen_ns_
  int64_t last_seen_ns_ = 0;
  // What the last refresh showed: a live panel's publication, or the word of one that ended.
  bool refreshed_ = false;
  bool refreshed_live_ = false;
  uint64_t refreshed_publications_ = 0;
  std::string refreshed_gone_;
  uint64_t refreshed_plan_ = 0;
  std::chrono::steady_clock::time_point refreshed_at_{};
  gm::RunMonitor window_;
  gm::ConsoleCommands* commands_ = nullptr;
  QTimer timer_;
  QTimer fit_timer_;
  int fit_ticks_ = 0;
  uint64_t captions_taken_ = 0;
  std::chrono::steady_clock::time_point attach_tried_{};
  std::chrono::steady_clock::time_point news_at_{};  // when a look last found something new
  bool looked_ = false;
  bool was_live_ = false;
};

// The window's size, then each part's name and place, one a line.
bool SaveRegions(const gm::RunMonitor& window, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool written = std::fprintf(f, "window %d %d\n", window.width(), window.height()) > 0;
  // In the loop the fprintf stands before "&& written", so the remaining lines are still attempted
  // after one has failed, while the failure itself is kept.
  for (const auto& [name, r] : window.Regions())
    written = std::fprintf(f, "%s %d %d %d %d\n", name.c_str(), r.x(), r.y(), r.width(),
                           r.height()) > 0 &&
              written;
  // fclose comes first so that the file is closed even after a failed write. Its result counts
  // too, since buffered text may reach the disk only now and a full disk shows here.
  return std::fclose(f) == 0 && written;
}

}  // namespace

// The scale at which the console's smallest window, framed, fits on the screen beside the
// panel's window (or on the screen without one), when that is below the scale it has now (a
// QT_SCALE_FACTOR of 2 on 1920 x 1080 leaves 960 x 540, less than the console needs); 0 when
// it fits as it is. Never below 1: the texts stay as large as at no scaling.
double ScaleThatFits(const std::string& home) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const double ratio = screen->devicePixelRatio();
  const QRect free = screen->availableGeometry();
  gm::StatusBlockView probe;
  const pid_t pid = probe.Attach(home) ? probe.LivePanel() : 0;
  const std::optional<QRect> panel = PanelWindowFrame(pid);
  // The room of the side with the most of it, in device pixels.
  double width = free.width() * ratio, height = free.height() * ratio;
  if (panel) {
    const QRect p = panel->intersected(free);
    const double right = free.right() - p.right(), left = p.left() - free.left();
    const double below = free.bottom() - p.bottom(), above = p.top() - free.top();
    const double side = std::max(right, left) * ratio, level = std::max(below, above) * ratio;
    if (side * free.height() >= level * free.width())
      width = side;
    else
      height = level;
  }
  const double fits = std::min(width / (gm::kConsoleMinimumWidth + kFrameRoomWidth),
                               height / (gm::kConsoleMinimumHeight + kFrameRoomHeight));
  if (fits >= ratio - 0.01 || ratio <= 1) return 0;
  return std::max(1.0, std::floor(fits * 20) / 20);  // in steps of 0.05
}

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!Parse(argc, argv, &options, &error)) {
    std::fprintf(stderr, "girdlemark-console: %s\nTry 'girdlemark-console --help'.\n",
                 error.c_str());
    return 2;
  }
  gm::SetProgramFolder(options.home);
  gm::SetDriveCFolder(options.drive_c.empty() ? options.home + "/drive_c" : options.drive_c);
  static int qt_argc = 1;
  static char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  if (!std::getenv(kRefitVariable)) {
    // Too large to stand beside the panel: started again at the scale that fits.
    if (const double scale = ScaleThatFits(options.home); scale > 0) {
      const char* given = std::getenv("QT_SCALE_FACTOR");
      const double factor = (given ? std::atof(given) : 1.0) * scale /
                            QGuiApplication::primaryScreen()->devicePixelRatio();
      ::setenv("QT_SCALE_FACTOR", std::to_string(factor).c_str(), 1);
      ::setenv(kRefitVariable, "1", 1);
      ::execv("/proc/self/exe", argv);
      std::perror("girdlemark-console: cannot start again at a smaller scale");
    }
  }
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  // One console per folder; a picture taker stands beside it for a moment and ends none.
  gm::ConsoleClaim claim;
  std::unique_ptr<QSocketNotifier> end_asked;
  if (options.grab.empty()) {
    std::string why;
    if (claim.Take(options.home, &why)) {
      end_asked = std::make_unique<QSocketNotifier>(claim.fd(), QSocketNotifier::Read);
      QObject::connect(end_asked.get(), &QSocketNotifier::activated, [&claim] {
        if (claim.EndAsked()) QApplication::exit(0);
      });
    } else {
      std::fprintf(stderr, "girdlemark-console: %s; shown all the same\n", why.c_str());
    }
  }
  auto console = std::make_unique<Console>(options);
  console->Start();
  for (const Options::Click& click : options.clicks) {
    QTimer::singleShot(click.after_ms, [&console, name = click.name] {
      auto* button = console->window().findChild<QPushButton*>(QString::fromStdString(name));
      if (button && button->isEnabled() && button->isVisible())
        button->click();
      else
        std::fprintf(stderr, "girdlemark-console: no button %s to click now\n", name.c_str());
    });
  }
  if (!options.grab.empty()) {
    QTimer::singleShot(options.grab_after_ms, [&] {
      bool saved = console->window().grab().save(QString::fromStdString(options.grab), "PNG");
      if (!saved)
        std::fprintf(stderr, "girdlemark-console: cannot save the picture to %s\n",
                     options.grab.c_str());
      if (!options.state.empty()) {
        FILE* f = std::fopen(options.state.c_str(), "w");
        saved = f &&
                std::fprintf(f, "%s\n%s", console->StateLine().c_str(),
                             console->RowLines().c_str()) > 0 &&
                saved;
        if (f) std::fclose(f);
      }
      if (!options.regions.empty())
        saved = SaveRegions(console->window(), options.regions) && saved;
      QApplication::exit(saved ? 0 : 1);
    });
  }
  const int status = app.exec();
  console.reset();
  return status;
}
