// The immediate repaint of the Qt window: after RepaintNow the screen shows the window as it
// stands, with no event handled in between, whatever changed; the position labels look as any
// label does with the same caption.
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QLabel>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_run.h"
#include "panel/control_widgets.h"
#include "panel_fixture.h"
#include "startup/startup.h"
#include "toolkit/toolkit.h"

namespace gm {
namespace {

class PanelRepaintTest : public test::PanelTest {
 protected:
  // What the window's backing store holds: what the screen shows of the window.
  QImage OnScreen() {
    QBackingStore* store = panel().backingStore();
    if (!store || store->paintDevice()->devType() != QInternal::Image) return {};
    return static_cast<QImage*>(store->paintDevice())->copy(panel().rect());
  }
  // The window drawn afresh as it stands.
  QImage AsItStands() { return panel().grab().toImage().convertToFormat(OnScreen().format()); }
};

struct Change {
  const char* what;
  std::function<void(QtToolkit&)> make;
};

TEST_F(PanelRepaintTest, ScreenShowsEveryChangeRightAfterTheRepaint) {
  Start();
  ASSERT_FALSE(OnScreen().isNull()) << "no raster backing store";
  ASSERT_EQ(OnScreen(), AsItStands());
  const std::vector<Change> changes = {
      {"a position", [](QtToolkit& t) { t.SetCaption(ControlId::Label1, "123.36"); }},
      {"all three positions, one wider than its label",
       [](QtToolkit& t) {
         t.SetCaption(ControlId::Label1, "-359.76");
         t.SetCaption(ControlId::Label2, "-10000");
         t.SetCaption(ControlId::Label3, "2500.5");
       }},
      {"the status line's text", [](QtToolkit& t) { t.SetCaption(ControlId::Label7, "Homing"); }},
      {"a long status text over two lines",
       [](QtToolkit& t) {
         t.SetCaption(ControlId::Label7,
                      "Marking in Progress... Adjusting Initial Position and more");
       }},
      {"the status line hidden", [](QtToolkit& t) { t.SetVisible(ControlId::Label7, false); }},
      {"the laser indicator shown", [](QtToolkit& t) { t.SetVisible(ControlId::Label6, true); }},
      {"a key label's colours",
       [](QtToolkit& t) {
         t.SetBackColor(ControlId::Label8, colours::kGreen);
         t.SetForeColor(ControlId::Label8, colours::kBlue);
       }},
      {"a button's caption", [](QtToolkit& t) { t.SetCaption(ControlId::Command6, "MARK  "); }},
      {"the jog amount", [](QtToolkit& t) { t.SetCaption(ControlId::Label18, "100"); }},
      {"a caption set to what it shows",
       [](QtToolkit& t) { t.SetCaption(ControlId::Label18, "100"); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make(*qt);
    RepaintNow();  // no event is handled between the change and the look
    EXPECT_EQ(OnScreen(), AsItStands());
  }
}

TEST_F(PanelRepaintTest, PaintHandlerRunsAtEveryRepaintOfTheShownWindow) {
  Start();
  ASSERT_TRUE(qt->Enabled(ControlId::Text4));
  // The focus box follows the manual-control setting at the next repaint, and shows it at once.
  Machine().ManualControlEnabled = 0;
  RepaintNow();
  EXPECT_FALSE(qt->Enabled(ControlId::Text4));
  EXPECT_EQ(OnScreen(), AsItStands());
  Machine().ManualControlEnabled = 1;
  RepaintNow();
  EXPECT_TRUE(qt->Enabled(ControlId::Text4));
  EXPECT_EQ(OnScreen(), AsItStands());

  int paints = 0;
  SetPanelHandlers({PanelLoad, [&] { ++paints; }, PanelUnload, nullptr});
  RepaintNow();
  RepaintNow();
  EXPECT_GE(paints, 2);
  panel().hide();
  paints = 0;
  RepaintNow();  // nothing is drawn while the window is not on the screen
  EXPECT_EQ(paints, 0);
}

// Counts the paints of one widget, but for those of a look at the window.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  bool looking = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !looking) ++paints;
    return false;
  }
};

TEST_F(PanelRepaintTest, RunDrawsThePositionsAtTheDisplaysPaceAndAllAtEachStatus) {
  // Half a degree a record: the degree label changes at every record, about two spindle steps
  // (three yields) apart.
  constexpr int kRecords = 600;
  RecordWriter abc(DrivePath(kAbcPath));
  for (int i = 0; i <= kRecords; ++i) abc.WriteRecordOfNumbers(1000, 0, (i % kRecords) * 0.5);
  abc.Close();
  Start();
  ASSERT_FALSE(OnScreen().isNull()) << "no raster backing store";
  // The pace's clock runs a millisecond a yield.
  QtToolkit::Clock::time_point now{};
  qt->SetPaceClock([&] { return now; });
  const int ticks = AddYieldObserver([&](uint64_t) { now += std::chrono::milliseconds(1); });

  // Wherever the status line or the laser indicator changes, the window is on the screen as it
  // stands: the positions of that moment with it.
  PaintCount degree(widget(ControlId::Label1));
  int statuses = 0;
  std::string status = Caption(ControlId::Label7);
  bool status_shown = qt->Visible(ControlId::Label7), laser_shown = qt->Visible(ControlId::Label6);
  const int watch = AddRepaintObserver([&] {
    const std::string now_status = Caption(ControlId::Label7);
    const bool now_shown = qt->Visible(ControlId::Label7);
    const bool now_laser = qt->Visible(ControlId::Label6);
    if (now_status == status && now_shown == status_shown && now_laser == laser_shown) return;
    status = now_status;
    status_shown = now_shown;
    laser_shown = now_laser;
    ++statuses;
    SCOPED_TRACE("status \"" + status + "\"");
    degree.looking = true;
    EXPECT_EQ(OnScreen(), AsItStands());
    degree.looking = false;
  });
  const QtToolkit::Clock::time_point start = now;
  RunMarking();
  RemoveObserver(watch);
  RemoveObserver(ticks);
  ASSERT_EQ(MarkingRunProblem(), "");
  EXPECT_GE(statuses, 8);
  EXPECT_EQ(OnScreen(), AsItStands()) << "the run's end shows the last values";
  // One drawing a refresh interval, and one at each status.
  const auto intervals = (now - start) / qt->RefreshInterval();
  EXPECT_LE(degree.paints, intervals + statuses + 2);
  EXPECT_LT(degree.paints, kRecords / 3);
}

TEST_F(PanelRepaintTest, PositionsThatWaitAreDrawnOnceTheirIntervalHasPassed) {
  Start();
  ASSERT_FALSE(OnScreen().isNull()) << "no raster backing store";
  QtToolkit::Clock::time_point now{};
  qt->SetPaceClock([&] { return now; });
  struct Case {
    const char* what;
    std::function<void()> then;  // with the interval passed
  };
  const std::vector<Case> cases = {
      {"the next yield", [] { YieldToEvents(); }},
      {"the next repaint", [] { RepaintNow(); }},
      {"the event loop",
       [this] {
         for (int i = 0; i < 500 && OnScreen() != AsItStands(); ++i)
           QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCaption(ControlId::Label7, std::string("status ") + c.what);
    RepaintNow();  // drawn at once
    YieldToEvents();
    ASSERT_EQ(OnScreen(), AsItStands());
    // A position inside the interval of a yielding operation waits, through its yields too.
    SetCaption(ControlId::Label1, std::to_string(++n));
    RepaintNow();
    YieldToEvents();
    EXPECT_NE(OnScreen(), AsItStands());
    now += qt->RefreshInterval();
    c.then();
    EXPECT_EQ(OnScreen(), AsItStands());
  }
  // Any other change draws at once, the waiting positions with it.
  RepaintNow();
  YieldToEvents();
  SetCaption(ControlId::Label2, "-12.5");
  RepaintNow();
  YieldToEvents();
  ASSERT_NE(OnScreen(), AsItStands());
  SetCaption(ControlId::Label18, "25");
  RepaintNow();
  EXPECT_EQ(OnScreen(), AsItStands());

  // Qt's own drawing goes on after a request of its own was held back and the toolkit drew.
  YieldToEvents();
  SetCaption(ControlId::Label1, "77");
  RepaintNow();
  YieldToEvents();
  now += qt->RefreshInterval();
  YieldToEvents();
  ASSERT_EQ(OnScreen(), AsItStands());
  static_cast<QLabel*>(widget(ControlId::Label18))->setText(QStringLiteral("set on the widget"));
  for (int i = 0; i < 500 && OnScreen() != AsItStands(); ++i)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  EXPECT_EQ(OnScreen(), AsItStands());
}

// A twin of a panel label drawn by QLabel itself, from the design font with its text shaped.
class LabelTwin {
 public:
  explicit LabelTwin(const QLabel& original) : label_(nullptr) {
    QFont font = original.font();
    font.setStyleStrategy(QFont::PreferDefault);
    label_.setFont(font);
    label_.setPalette(original.palette());
    label_.setAutoFillBackground(true);
    label_.setTextFormat(Qt::PlainText);
    label_.setWordWrap(original.wordWrap());
    label_.setAlignment(original.alignment());
    label_.resize(original.size());
  }
  QImage Drawn(const QString& text) {
    label_.setText(text);
    return label_.grab().toImage();
  }

 private:
  QLabel label_;
};

TEST_F(PanelRepaintTest, PositionLabelsLookAsAnyLabelWithTheSameCaption) {
  Start();
  const std::vector<std::string> captions = {
      "0",       "0.5",         "-0.5",  "359",      "359.76", "-359.76", "-10000",     "2500.5",
      "1234567", "-1234567.89", "1E+15", "-2.5E-07", "",       "12 34",   "Homing Done"};
  for (ControlId id : {ControlId::Label1, ControlId::Label2, ControlId::Label3}) {
    auto* label = static_cast<KeyLabel*>(widget(id));
    LabelTwin twin(*label);
    for (const std::string& caption : captions) {
      SCOPED_TRACE(std::string(ControlName(id)) + " \"" + caption + "\"");
      qt->SetCaption(id, caption);
      EXPECT_EQ(label->grab().toImage(), twin.Drawn(QString::fromStdString(caption)));
    }
  }
  // Numbers are drawn as one line; any other caption by the label itself.
  auto* label1 = static_cast<KeyLabel*>(widget(ControlId::Label1));
  qt->SetCaption(ControlId::Label1, "-359.76");
  EXPECT_TRUE(label1->DrawsAsSingleLine());
  qt->SetCaption(ControlId::Label1, "12 34");
  EXPECT_FALSE(label1->DrawsAsSingleLine());
}

}  // namespace
}  // namespace gm
