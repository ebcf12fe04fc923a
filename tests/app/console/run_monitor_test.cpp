// The console's window: the refresh rate and that a refresh never touches the ports, and
// what the window draws. What it shows is RunWatch's (tests/marking/run_watch_test.cpp).
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/console/run_monitor.h"
#include "console/console_mirror.h"
#include "core/laser_level.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_progress.h"
#include "motion/stepper.h"
#include "panel/commands/command_keys.h"
#include "panel/console_link.h"
#include "panel/console_place.h"
#include "ports/trace.h"
#include "status/status_block.h"
#include "support/watch_fixture.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RunMonitorTest : public WatchedStationTest {
 protected:
  static void SetUpTestSuite() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_console_window";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
  }

  static int CountColour(const QImage& image, QColor colour, int tolerance = 30) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) <= tolerance &&
            std::abs(c.green() - colour.green()) <= tolerance &&
            std::abs(c.blue() - colour.blue()) <= tolerance)
          ++n;
      }
    return n;
  }
};

TEST_F(RunMonitorTest, RefreshesAtMostEvery33MillisecondsAndNeverTouchesThePorts) {
  WritePlan({{3200, 10, 0}, {3190, 12, 360}});
  RunMonitor monitor(station, true);
  monitor.show();
  const int motor = station->motor_byte(), output = station->output_byte();
  const uint64_t motor_latches = station->motor_latches(),
                 output_latches = station->output_latches();
  const int data = station->data_register(), control = station->control_register();
  StartCapture();  // every port call from here on is traced

  std::this_thread::sleep_for(40ms);
  const int before = monitor.refreshes();
  auto start = Clock::now();
  for (int i = 0; i < 500; ++i) {
    YieldToEvents();
    RepaintNow();
  }
  auto elapsed = Clock::now() - start;
  int refreshes = monitor.refreshes() - before;
  EXPECT_GE(refreshes, 1);
  EXPECT_LE(refreshes, 1 + elapsed / RunMonitor::kRefreshInterval);

  std::this_thread::sleep_for(40ms);
  RepaintNow();
  EXPECT_EQ(monitor.refreshes() - before, refreshes + 1);

  EXPECT_EQ(station->motor_byte(), motor);
  EXPECT_EQ(station->output_byte(), output);
  EXPECT_EQ(station->motor_latches(), motor_latches);
  EXPECT_EQ(station->output_latches(), output_latches);
  EXPECT_EQ(station->data_register(), data);
  EXPECT_EQ(station->control_register(), control);
  const std::vector<std::string> lines = TraceLines();
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line, "yield");
}

TEST_F(RunMonitorTest, DrawsTheBannerThePathAndTheMarkedStretch) {
  std::vector<std::array<double, 3>> plan;
  for (int d = 0; d <= 360; d += 10) plan.push_back({3200.0 + d % 40, 10.0 * (d % 90), 1.0 * d});
  WritePlan(plan);
  m().CurHeight = 0;
  m().CurFocus = 3200;
  RunMonitor monitor(nullptr, true);
  EXPECT_TRUE(monitor.windowTitle().contains(QStringLiteral("DRY RUN")));
  monitor.resize(1000, 640);
  QImage image = monitor.grab().toImage();
  EXPECT_EQ(monitor.watch().state_names(), (std::vector<std::string>{"IDLE", "DRY RUN"}));
  EXPECT_GT(CountColour(image, QColor(0, 0, 128)), 300);              // the planned path
  const int orange_before = CountColour(image, QColor(255, 140, 0));  // the legend only
  m().OutputBits = WithLaserLevel(0, true);
  for (double d : {0.0, 30.0, 60.0}) {
    m().CurDegree = d;
    m().CurHeight = 10 * d;
    monitor.RefreshNow();
  }
  image = monitor.grab().toImage();
  // Where the laser was held off, in both plots.
  EXPECT_GT(CountColour(image, QColor(255, 140, 0)), orange_before + 300);
}

// Counts the paints of a window and of every widget in it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* window) {
    window->installEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The console of its own as girdlemark-console drives it: the published record mirrored and the
// window refreshed, about 30 times a second. A second of refreshes of the same record paints
// nothing; a field that changes the picture repaints, and the window then stands on the screen
// as a whole new paint draws it.
TEST_F(RunMonitorTest, PaintsOnlyWhatTheRecordChanged) {
  WritePlan({{3200, 10, 0}, {3190, 12, 120}, {3210, 40, 240}, {3200, 10, 360}});
  StatusRecord record{};
  record.publications = 1;
  record.flags = kStatusStation;
  record.degree = 10;
  record.height = 20;
  record.focus = 3200;
  record.jog_speed_index = 5;
  record.jog_steps = 10;
  record.settings.StepsPerDegree = {1600.0 / 360, kPublishedDouble};
  record.settings.HeightStepsPerMicron = {0.2, kPublishedDouble};
  record.settings.FocusStepsPerMicron = {0.2, kPublishedDouble};
  record.settings.height_travel = record.settings.focus_travel = 20000;
  RunMonitor console(std::make_shared<PublishedStation>(&record), false, [] {});
  console.resize(1000, 1000);
  PaintCounter counter(&console);
  console.show();
  auto refresh = [&] {
    ASSERT_TRUE(MirrorRecord(record));
    console.RefreshNow();
    QApplication::processEvents();
  };
  auto on_screen = [&] {
    return console.screen()
        ->grabWindow(console.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  refresh();
  counter.paints = 0;
  for (int i = 0; i < 30; ++i) refresh();
  EXPECT_EQ(counter.paints, 0);

  struct Change {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"the degree (texts, plots)", [&] { record.degree = 200; }},
      {"the height beyond the plot (its arrow)", [&] { record.height = 900; }},
      {"the focus adjust (the plots' scale)", [&] { record.focus_adjust = 50; }},
      {"the jog amount (keys)", [&] { record.jog_steps = 20; }},
      {"the station's laser (banner, texts)", [&] { record.flags |= kStationFiring; }},
      {"the station's motor (texts)", [&] { record.station_position[1] = 400; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.make();
    counter.paints = 0;
    refresh();
    EXPECT_GE(counter.paints, 1);
    const QImage shown = on_screen();
    EXPECT_EQ(shown, console.grab().toImage().convertToFormat(QImage::Format_RGB32));
    counter.paints = 0;
    refresh();
    EXPECT_EQ(counter.paints, 0);
  }
}

}  // namespace
}  // namespace gm::test

namespace gm::test {
namespace {

// The console's STOP, its keys, and that what must not be stale is not.
class ConsoleTest : public RunMonitorTest {
 protected:
  void SetUp() override {
    RunMonitorTest::SetUp();
    InstallConsoleStopOfThePanel();
    m().ManualControlEnabled = 1;
    m().LaserDwell = 0;
    m().RotDelaySetting = 0;
    m().JogSpeedIndex = 1;
    m().JogSteps = 1;
  }
  // Runs rotate-and-mark, giving `stop` at its 100th yield; returns the degrees it turned.
  double TurnStoppedBy(const std::function<void()>& stop) {
    const double before = m().CurDegree.ToDouble();
    uint64_t start = YieldCount();
    int observer = AddYieldObserver([&](uint64_t n) {
      if (n - start == 100) stop();
    });
    const int16_t eight = '8';
    HandleCommandKey(eight);
    RemoveObserver(observer);
    return m().CurDegree.ToDouble() - before;
  }
};

TEST_F(ConsoleTest, StopButtonAndEscInTheConsoleStopAsEscOnThePanel) {
  RunMonitor console(station, false);
  console.show();
  // Esc on the panel: the turn ends after its 100th step, 22.5 degrees.
  const double by_panel = TurnStoppedBy([] { ForwardKeyToCommands(27); });
  EXPECT_NEAR(by_panel, 22.5, 1e-6);
  struct Way {
    const char* name;
    std::function<void()> stop;
  };
  const std::vector<Way> ways = {
      {"STOP clicked", [&] { console.stop_button()->click(); }},
      {"Esc on the console",
       [&] {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
         QCoreApplication::sendEvent(&console, &esc);
       }},
      {"Esc in its message list",
       [&] {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
         QCoreApplication::sendEvent(console.message_list(), &esc);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_NEAR(TurnStoppedBy(way.stop), by_panel, 1e-6);
    EXPECT_EQ(m().StopRequested.value(), -1);
    EXPECT_EQ(console.StateLine(), "STOPPED");
  }
}

TEST_F(ConsoleTest, NoOtherPanelKeyActsFromTheConsole) {
  RunMonitor console(station, false);
  console.show();
  const int output = station->output_byte();
  const double degree = m().CurDegree.ToDouble();
  for (const char* key : {"5", "6", "8", " ", "2", "+"}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(key));
    QCoreApplication::sendEvent(&console, &press);
    QCoreApplication::sendEvent(console.message_list(), &press);
  }
  EXPECT_EQ(station->output_byte(), output);
  EXPECT_EQ(m().CurDegree.ToDouble(), degree);
  EXPECT_EQ(m().JogSpeedIndex.ToDouble(), 1);
  EXPECT_EQ(console.StateLine(), "IDLE");
}

// The laser going off, the state changing and the run's next record show at the very next
// routine event, within the throttle's interval; otherwise the throttle holds.
TEST_F(ConsoleTest, NeverStaleWithinTheThrottle) {
  RunMonitor console(station, false);
  console.show();
  auto laser = [&](bool on) {
    m().OutputBits = WithLaserLevel(m().OutputBits, on);
    LatchPhases();
    RepaintNow();
  };
  auto has = [&](const std::string& line) {
    for (const std::string& l : console.watch().StationLines())
      if (l == line) return true;
    for (const std::string& l : console.watch().RunLines())
      if (l == line) return true;
    return false;
  };
  std::this_thread::sleep_for(40ms);
  laser(true);
  EXPECT_TRUE(has("Laser: FIRING"));
  EXPECT_EQ(console.watch().state_names(), (std::vector<std::string>{"IDLE", "LASER ON"}));
  laser(false);  // at once, well within 33 ms of the refresh before
  EXPECT_TRUE(has("Laser: off"));
  EXPECT_EQ(console.watch().state_names(), std::vector<std::string>{"IDLE"});

  // The run's time left from its first record on.
  MarkingProgress& p = CurrentMarkingProgress();
  p.running = true;
  p.total = 10;
  p.started = Clock::now();
  p.passes_at_record = std::make_shared<const std::vector<uint64_t>>(
      std::vector<uint64_t>{1'000'000'000, 2'000'000'000});
  p.total_passes = 13'000'000'000;
  RepaintNow();
  EXPECT_TRUE(has("Left: -"));
  p.record = 1;
  RepaintNow();
  EXPECT_TRUE(has("Left: about 0:12"));
  EXPECT_EQ(console.watch().state_names(), std::vector<std::string>{"MARKING"});

  // Nothing watched changes: the throttle holds, one refresh per interval at most.
  std::this_thread::sleep_for(40ms);
  const int before = console.refreshes();
  const auto start = Clock::now();
  for (int i = 0; i < 300; ++i) {
    m().CurDegree = i % 360;
    YieldToEvents();
  }
  EXPECT_LE(console.refreshes() - before,
            1 + (Clock::now() - start) / RunMonitor::kRefreshInterval);
}

TEST_F(ConsoleTest, LogsEveryStatusCaptionWithItsTimeErrorsInRed) {
  RunMonitor console(station, false);
  console.show();
  SetVisible(ControlId::Label7, true);
  SetCaption(ControlId::Label7, "Motor Parked");
  RepaintNow();
  // An error report as the routines raise it.
  ShowErrorStatus("point file c:\\tesk3d\\abc.txt is empty - nothing marked");
  SetCaption(ControlId::Label7, "");
  RepaintNow();
  const QString text = console.message_list()->toPlainText();
  const QStringList lines = text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  Motor Parked")));
  EXPECT_EQ(lines[0].indexOf(QLatin1Char(':')), 2);  // hh:mm:ss first
  QTextBlock error = console.message_list()->document()->lastBlock();
  EXPECT_EQ(error.begin().fragment().charFormat().foreground().color(), QColor(200, 0, 0));
}

// From the smallest console (beside the panel on 1024 x 768) up, with the station's rows, a
// point file problem that wraps, and a widget of six lines added to the side column: every part
// has its own place within the window, and the message list keeps some lines.
TEST_F(RunMonitorTest, EverySizeHoldsItsPartsApart) {
  RunMonitor monitor(station, false);  // no point file: its problem wraps in the side texts
  auto* added = new QLabel(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
  added->setObjectName(QStringLiteral("Added"));
  monitor.AddSideWidget(added);
  monitor.show();
  for (const QSize size :
       {QSize(kConsoleMinimumWidth, kConsoleMinimumHeight), QSize(602, 768), QSize(706, 768),
        QSize(642, 1000), QSize(1000, 1000), QSize(1000, 1080)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    monitor.resize(size);
    monitor.RefreshNow();
    const auto regions = monitor.Regions();
    ASSERT_GE(regions.size(), 10u);  // banner, plots, legend, texts, keys, title, 3 widgets
    for (size_t i = 0; i < regions.size(); ++i) {
      SCOPED_TRACE(regions[i].first);
      EXPECT_TRUE(monitor.rect().contains(regions[i].second));
      for (size_t j = i + 1; j < regions.size(); ++j)
        EXPECT_FALSE(regions[i].second.intersects(regions[j].second)) << regions[j].first;
    }
    EXPECT_EQ(added->height(), added->sizeHint().height());
    EXPECT_GE(monitor.message_list()->height(), 60);
  }
}

// The position's dot at a corner of a plot is cut by the frame: nothing of it lies on the tick
// labels beside and below the frame.
TEST_F(RunMonitorTest, ThePositionNeverCoversTheTickLabels) {
  WritePlan({{3200, 0, 0}, {3240, 100, 180}, {3220, 50, 360}});
  RunMonitor monitor(nullptr, false);
  monitor.resize(1000, 1000);
  monitor.show();
  m().CurDegree = 0;
  m().CurFocus = 3200;
  for (const double height : {0.0, 100.0}) {  // the lower and the upper corner
    m().CurHeight = height;
    monitor.RefreshNow();
    const QImage image = monitor.grab().toImage();
    for (const auto& [name, region] : monitor.Regions()) {
      if (name != "height plot" && name != "focus plot") continue;
      SCOPED_TRACE(name);
      // The labels left of the frame, the degrees below it: a strip around the frame's corner.
      const QImage labels = image.copy(region.left(), region.top(), 70, region.height());
      EXPECT_EQ(CountColour(labels, QColor(0, 170, 0), 40), 0);
      const QImage degrees = image.copy(region.left(), region.bottom() - 12, 120, 13);
      EXPECT_EQ(CountColour(degrees, QColor(0, 170, 0), 40), 0);
    }
  }
}

TEST(ConsolePlaceTest, BesideThePanelNeverOverIt) {
  const QSize preferred(1000, 1000), minimum(620, 700);
  struct Case {
    QRect panel, screen, want;
  };
  const std::vector<Case> cases = {
      // Room to the right.
      {{0, 0, 420, 350}, {0, 0, 1920, 1080}, {428, 0, 1000, 1000}},
      // The panel where start-up puts it on 1280 x 1024: only the left has room, and less
      // than the console would like.
      {{650, 509, 414, 345}, {0, 0, 1280, 1024}, {0, 24, 642, 1000}},
      // Room only below.
      {{0, 0, 1280, 200}, {0, 0, 1280, 1024}, {0, 208, 1000, 816}},
  };
  for (const Case& c : cases) {
    const QRect got = PlaceConsoleBeside(c.panel, c.screen, preferred, minimum);
    EXPECT_EQ(got, c.want);
    EXPECT_FALSE(got.intersects(c.panel));
    EXPECT_TRUE(c.screen.contains(got));
  }
}

// Where no side of the panel has the console's room, the panel moves against the screen's right
// edge, and the console then stands on its left, whole, on screens from 1024 x 768 up.
TEST(ConsolePlaceTest, ThePanelStepsAsideOnlyWhenTheConsoleHasNoRoom) {
  const QSize minimum(kConsoleMinimumWidth, kConsoleMinimumHeight);
  struct Case {
    QRect panel, screen;
    QPoint want;
  };
  const std::vector<Case> cases = {
      {{305, 211, 414, 345}, {0, 0, 1024, 768}, {610, 211}},     // centred on 1024 x 768
      {{458, 317, 414, 345}, {0, 0, 1024, 768}, {610, 317}},     // where start-up put it
      {{714, 317, 414, 345}, {0, 0, 1366, 768}, {714, 317}},     // room on its left already
      {{1130, 551, 414, 345}, {0, 0, 1920, 1080}, {1130, 551}},  // room on both sides
  };
  for (const Case& c : cases) {
    const QPoint at = PanelPlaceForConsole(c.panel, c.screen, minimum);
    EXPECT_EQ(at, c.want);
    const QRect panel(at, c.panel.size());
    const QRect console = PlaceConsoleBeside(panel, c.screen, QSize(1000, 1000), minimum);
    EXPECT_FALSE(console.intersects(panel));
    EXPECT_TRUE(c.screen.contains(console));
    EXPECT_GE(console.width(), minimum.width());
  }
}

}  // namespace
}  // namespace gm::test

namespace gm::test {
namespace {

// A long status wraps between words, never inside a file name.
TEST_F(ConsoleTest, APathIsNeverBrokenAcrossLines) {
  const QString text = RunMonitor::WithPathsKeptWhole(QStringLiteral(
      "point file c:\\tesk3d\\abc.txt is empty and /tmp/drive_c/tesk3d/abc.txt too"));
  QFont font;
  QFontMetricsF metrics(font);
  for (const double width : {60.0, 90.0, 130.0, 200.0}) {
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrap);
    layout.beginLayout();
    std::vector<QString> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    for (const QString& line : lines) {
      SCOPED_TRACE(line.toStdString());
      const QString shown = QString(line).remove(QChar(0x2060)).trimmed();
      // No line ends at a separator nor starts with what follows one.
      EXPECT_FALSE(shown.endsWith(QLatin1Char('\\')) || shown.endsWith(QLatin1Char('/')));
      EXPECT_FALSE(shown.startsWith(QLatin1Char('\\')) ||
                   shown.startsWith(QStringLiteral("tesk3d")) ||
                   shown.startsWith(QStringLiteral("abc.txt")));
    }
  }
}

// The banner's colours mean something and read well: red grounds only for the stop and the
// alarm of a laser nobody can see, the stop's wind-down not in a running operation's colour, and
// every text at 4.5:1 or more on its ground.
TEST(ConsoleColoursTest, RedOnlyForStopAndAlarmsAndEveryTextReadable) {
  const std::vector<std::string> states = {"IDLE",
                                           "HOMING",
                                           "JOGGING",
                                           "MARKING",
                                           "ROTATE & MARK",
                                           "FRAMING",
                                           "STOPPING",
                                           "STOPPED",
                                           "LASER ON",
                                           "DRY RUN",
                                           "POSITION UNCERTAIN",
                                           "NO PANEL",
                                           "LASER LATCHED OFF",
                                           "LASER NOT KNOWN"};
  for (const std::string& name : states) {
    SCOPED_TRACE(name);
    const RunMonitor::StateColours c = RunMonitor::ColoursOfState(name);
    EXPECT_GE(RunMonitor::Contrast(c.back, c.text), 4.5);
    const bool red = c.back.red() > 2 * c.back.green() && c.back.red() > 2 * c.back.blue();
    EXPECT_EQ(red, name == "STOPPING" || name == "STOPPED" || name == "LASER NOT KNOWN");
  }
  EXPECT_NE(RunMonitor::ColoursOfState("STOPPING").back,
            RunMonitor::ColoursOfState("MARKING").back);
  // The measure itself: black on white is 21:1, a colour on itself 1:1.
  EXPECT_NEAR(RunMonitor::Contrast(Qt::black, Qt::white), 21, 1e-9);
  EXPECT_NEAR(RunMonitor::Contrast(QColor(0, 150, 0), QColor(0, 150, 0)), 1, 1e-9);
}

}  // namespace
}  // namespace gm::test
