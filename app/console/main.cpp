// girdlemark-console: the console as a program of its own. It reads only the status block of a
// program folder (and the point file and para.txt there), shows what the panel published, and
// sends STOP through the block. It attaches to the panel that publishes there whenever one does,
// shows "no panel running" when none does, and can be closed and started at any time: the panel
// never waits for it.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/console_mirror.h"
#include "panel/console_commands.h"
#include "panel/panel_icon.h"
#include "panel/run_monitor.h"
#include "platform/paths.h"
#include "platform/status_block.h"

namespace {

const char kHelp[] =
    "Usage: girdlemark-console [--home DIR] [--drive-c DIR] [--place X,Y,W,H]\n"
    "                          [--grab FILE --grab-after MS] [--click NAME[@MS]]\n"
    "The console of the girdlemark panel of a program folder, in a window of its own: the\n"
    "machine's state, STOP (and Esc), the planned path and what was marked, the position, the\n"
    "run's progress and time left, the keys, the status line's messages. It reads what the\n"
    "panel publishes in the folder's status block; without a panel it says so and attaches\n"
    "when one starts. Closing or killing it changes nothing for the panel.\n"
    "Its commands, beside the machine's state:\n"
    "  Check export        what \"Get Data and MARK\" would do with the planning export now:\n"
    "                      its path in the plots instead of abc.txt's, the record count, the\n"
    "                      verdicts, the estimate and every refusal; files read only, nothing\n"
    "                      written. Clicked again, or when a run starts: abc.txt's path again\n"
    "  Frame               the idle panel runs the marking path once with the laser held off\n"
    "  Resume at record N  shown while a stopped run can be resumed: the idle panel marks on\n"
    "                      from the record the stop cut\n"
    "  Runs                the last runs of journal.csv, newest first\n"
    "  --home DIR          the program folder (default: the current folder)\n"
    "  --drive-c DIR       where c:\\ lies, for the point file (default DIR/drive_c)\n"
    "  --place X,Y,W,H     the window's frame on the screen\n"
    "  --grab FILE         save a picture of the window to FILE (PNG) after --grab-after MS\n"
    "                      milliseconds (default 1000), then close\n"
    "  --state FILE        with --grab: the banner's names then, and the panel's process\n"
    "                      (\"console state=NAME... panel=PID\", or \"panel=none\"), to FILE\n"
    "  --regions FILE      with --grab: the window's size and its parts' places then, to FILE\n"
    "                      (\"window W H\", then \"NAME X Y W H\" a line)\n"
    "  --click NAME[@MS]   click the console's button NAME (CheckExportButton, FrameButton,\n"
    "                      ResumeButton) MS milliseconds after the start (default 200); may be\n"
    "                      given again, for a demonstration or a picture\n"
    "  -h, --help          this text\n";

constexpr int kRefreshMs = 33;     // about 30 refreshes a second
constexpr int kAttachTryMs = 250;  // how often a console without a panel looks for one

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

// The window and what it follows.
class Console {
 public:
  explicit Console(const Options& o)
      : home_(o.home), window_(std::make_shared<gm::PublishedStation>(&record_), false, [this] {
          view_.AskStop();
        }) {
    window_.setWindowIcon(gm::PanelIcon());
    window_.setAttribute(Qt::WA_ShowWithoutActivating);  // the keyboard stays with the panel
    no_panel_ = new QLabel(QStringLiteral("no panel running"), &window_);
    no_panel_->setObjectName(QStringLiteral("NoPanel"));
    QFont big = no_panel_->font();
    big.setPointSizeF(20);
    big.setBold(true);
    no_panel_->setFont(big);
    no_panel_->setAlignment(Qt::AlignCenter);
    no_panel_->setAutoFillBackground(true);
    commands_ = new gm::ConsoleCommands(&window_.watch(),
                                        [this](const std::string& name) { view_.AskClick(name); });
    window_.AddSideWidget(commands_);
    if (o.placed) window_.setGeometry(o.x, o.y, o.w, o.h);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }

  void Start() {
    window_.show();
    Tick();
    timer_.start(kRefreshMs);
  }
  gm::RunMonitor& window() { return window_; }
  // "console state=NAME... panel=PID", or "... panel=none" without a live panel.
  std::string StateLine() const {
    const pid_t pid = view_.attached() ? view_.LivePanel() : 0;
    return "console state=" + (pid ? window_.StateLine() : std::string("NO PANEL")) +
           " panel=" + (pid ? std::to_string(pid) : std::string("none"));
  }

 private:
  void Tick() {
    if (!view_.attached() || !view_.LivePanel()) {
      // Look for a panel now and then, not at every refresh.
      if (++idle_ticks_ * kRefreshMs >= kAttachTryMs || !seen_) {
        idle_ticks_ = 0;
        seen_ = true;
        if (view_.Attach(home_) && view_.LivePanel()) {
          captions_taken_ = 0;
        }
      }
    }
    const bool live = view_.attached() && view_.LivePanel() != 0;
    if (!live) SayRefusal(view_.refusal());
    no_panel_->setGeometry(0, 0, window_.width(), 80);
    no_panel_->setVisible(!live);
    if (!live) {
      no_panel_->setText(QStringLiteral("no panel running"));
      commands_->Update(nullptr);
      return;
    }
    // stays torn: a panel stopped
    if (!gm::ReadStatusRecord(*view_.block(), incoming_.get())) return;
    // A record no panel publishes is not shown, and the last one shown is kept; it is read again
    // at the next refresh.
    const std::string problem = gm::RecordProblem(*incoming_);
    if (problem != unreadable_ && !problem.empty())
      std::fprintf(stderr, "girdlemark-console: status unreadable: %s\n", problem.c_str());
    unreadable_ = problem;
    if (!problem.empty()) {
      no_panel_->setText(QStringLiteral("status unreadable"));
      no_panel_->setVisible(true);
      return;
    }
    record_ = *incoming_;
    gm::MirrorRecord(record_);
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
  }

  // A block that stood there and was not taken (another user's, a link, a dead panel's id now
  // someone else's) is named on the banner and, once, on the standard error stream.
  void SayRefusal(const std::string& refusal) {
    if (refusal == refusal_said_) return;
    refusal_said_ = refusal;
    no_panel_->setText(refusal.empty() ? QStringLiteral("no panel running")
                                       : QStringLiteral("no panel running\n") +
                                             QString::fromStdString(refusal));
    if (!refusal.empty()) std::fprintf(stderr, "girdlemark-console: %s\n", refusal.c_str());
  }

  std::string home_;
  std::string refusal_said_;
  gm::StatusBlockView view_;
  gm::StatusRecord record_{};
  std::unique_ptr<gm::StatusRecord> incoming_ = std::make_unique<gm::StatusRecord>();
  std::string unreadable_;  // why the last record read could not be shown
  gm::RunMonitor window_;
  QLabel* no_panel_ = nullptr;
  gm::ConsoleCommands* commands_ = nullptr;
  QTimer timer_;
  uint64_t captions_taken_ = 0;
  int idle_ticks_ = 0;
  bool seen_ = false;
};

// The window's size, then each part's name and place, one a line.
bool SaveRegions(const gm::RunMonitor& window, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool written = std::fprintf(f, "window %d %d\n", window.width(), window.height()) > 0;
  for (const auto& [name, r] : window.Regions())
    written = std::fprintf(f, "%s %d %d %d %d\n", name.c_str(), r.x(), r.y(), r.width(),
                           r.height()) > 0 &&
              written;
  return std::fclose(f) == 0 && written;
}

}  // namespace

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
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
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
        saved = f && std::fprintf(f, "%s\n", console->StateLine().c_str()) > 0 && saved;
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
