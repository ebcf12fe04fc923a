// Operator input on the shown window: the focus at start, the Tab order, characters typed on the
// buttons reaching the command keys, label clicks, the focus adjustment box, hidden controls.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/control_widgets.h"
#include "panel/operator_input.h"
#include "panel/panel_snapshot.h"
#include "panel_fixture.h"

namespace gm {
namespace {

using test::PanelTest;

// Later tests rely on this starting focus: the Tab walk counts from Park, and a key pressed right
// after Start goes to Park. The caption is read back with its ampersand, which marks the access
// key.
TEST_F(PanelTest, ShowsWithTheFocusOnPark) {
  Start();
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(qt->Focused(), ControlId::Command1);
  EXPECT_EQ(qt->Caption(ControlId::Command1), "&Park");
}

TEST_F(PanelTest, LoadPlacesTheWindowThreeQuartersIntoTheFreeScreen) {
  Start();
  // The window's frame is not known before it first shows: the load places it by its client area.
  const QRect screen = panel().screen()->geometry();
  // Only the last fraction is lost, since the free space is multiplied by 3 before it is divided
  // by 4: an 800 px wide screen and a 414 px panel leave 386, and 386 * 3 / 4 gives 289.
  const QPoint expected((screen.width() - panel().width()) * 3 / 4,
                        (screen.height() - panel().height()) * 3 / 4);
  EXPECT_NEAR(panel().frameGeometry().left(), expected.x(), 1);
  EXPECT_NEAR(panel().frameGeometry().top(), expected.y(), 1);
}

// The walk holds the focus expected after each Tab, beginning with the control that follows Park.
// Its last entry is Park again, so a full walk also shows that the order closes into a ring.
struct TabCase {
  const char* manual;  // ManualControlEnabled: Text4 is enabled only for 1
  std::vector<ControlId> walk;
};

TEST_F(PanelTest, TabWalksTheDesignedOrderAndSkipsHiddenAndDisabledControls) {
  const TabCase cases[] = {
      {"1",
       {ControlId::Command3, ControlId::Command2, ControlId::Command6, ControlId::Text4,
        ControlId::Command7, ControlId::Command1}},
      {"0",
       {ControlId::Command3, ControlId::Command2, ControlId::Command6, ControlId::Command7,
        ControlId::Command1}},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.manual);
    // This must come before Restart, because Start writes para.txt from para and Main then works
    // from that file.
    para.items[15] = c.manual;
    Restart();
    ASSERT_EQ(qt->Focused(), ControlId::Command1);
    for (ControlId expected : c.walk) {
      PressKey(panel(), "Tab");
      EXPECT_EQ(qt->Focused(), expected) << ControlName(qt->Focused());
    }
  }
}

// Esc alone reaches the dispatcher from "&Reset Parameters" too.
TEST_F(PanelTest, KeysOnTheFourCommandButtonsReachTheDispatcherButNotOnReset) {
  const struct {
    ControlId button;
    bool forwards;
  } cases[] = {{ControlId::Command1, true},
               {ControlId::Command2, true},
               {ControlId::Command3, true},
               {ControlId::Command6, true},
               {ControlId::Command7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ControlName(c.button));
    Restart();
    ASSERT_TRUE(FocusControl(panel(), c.button));
    PressKey(panel(), "+");  // next jog speed: index 2, amount 2
    PressKey(panel(), "Esc");
    EXPECT_EQ(m().JogSpeedIndex, c.forwards ? 2 : 1);
    EXPECT_EQ(qt->Caption(ControlId::Label18), c.forwards ? "2" : "1");
    EXPECT_EQ(m().StopRequested.value(), -1);  // Esc stops from every control
    EXPECT_EQ(qt->Focused(), c.button);        // the key changed nothing about the button
  }
}

TEST_F(PanelTest, SpaceOnParkTogglesTheVacuumAndThenParks) {
  Start();
  const std::string vacuum_before = qt->Caption(ControlId::Label9);
  // Any degree other than 0 will do: parking has to bring it back to 0 for the click to be seen.
  m().CurDegree = 90;
  PressKey(panel(), "Space");
  EXPECT_NE(qt->Caption(ControlId::Label9), vacuum_before);  // the key went to the dispatcher
  EXPECT_EQ(m().CurDegree, 0);                               // and the button still clicked
  EXPECT_EQ(qt->Caption(ControlId::Label1), "0");
}

TEST_F(PanelTest, ALabelClickEqualsItsKeyOnAFocusedButton) {
  const struct {
    ControlId label;
    const char* key;
  } cases[] = {{ControlId::Label8, "5"},
               {ControlId::Label9, "2"},
               {ControlId::Label10, "8"},
               {ControlId::Label11, "e"},
               {ControlId::Label12, "!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ControlName(c.label));
    Restart();
    // Taken before the click so that the last check can tell a working label from a dead one.
    // Without it, a click and a key that both did nothing would compare equal and pass.
    const std::vector<std::string> before = SnapshotLines(panel());
    ASSERT_TRUE(ClickControl(panel(), c.label));
    const std::vector<std::string> clicked = SnapshotLines(panel());
    // Read before the next Restart, which puts a new SimulatedStation in place of this one and so
    // loses the old output.
    const int motor_after_click = station->output_byte();
    Restart();
    ASSERT_TRUE(FocusControl(panel(), ControlId::Command1));
    PressKey(panel(), c.key);
    EXPECT_EQ(SnapshotLines(panel()), clicked);
    EXPECT_EQ(station->output_byte(), motor_after_click);
    EXPECT_NE(clicked, before);  // the click did something
  }
}

// A double-click as the window system delivers it: press, release, double-click, release.
void DoubleClick(QWidget* control) {
  const QPointF at = control->rect().center();
  const QPointF global = control->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    // Qt's buttons argument gives the state after the event, so a release of the only button
    // reports none held, while a press and a double-click report the left one.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, at, global, Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the four arrive in order without an event loop.
    QCoreApplication::sendEvent(control, &event);
  }
}

// A double-click on a key label or a button does what one click does: one toggle (no short
// laser pulse), one turn, one pair of homings.
TEST_F(PanelTest, ADoubleClickIsOneClick) {
  for (ControlId id : {ControlId::Label8, ControlId::Label9, ControlId::Label10, ControlId::Label11,
                       ControlId::Label12, ControlId::Command3}) {
    SCOPED_TRACE(ControlName(id));
    // Each run starts from its own fresh machine, so the single and the double click are compared
    // from the same starting state.
    auto run = [&](bool twice) {
      Restart();
      if (twice)
        DoubleClick(widget(id));
      else
        EXPECT_TRUE(ClickControl(panel(), id));
      std::vector<std::string> seen = SnapshotLines(panel());
      // The snapshot tells only how the panel ended. The station's latch figures are added so that
      // a run which ends looking alike, but drove the station differently on the way, still
      // compares unequal.
      seen.push_back("latches " + std::to_string(station->motor_latches()) + " " +
                     std::to_string(station->output_latches()));
      return seen;
    };
    const std::vector<std::string> clicked = run(false);
    EXPECT_EQ(run(true), clicked);
  }
  Restart();
  DoubleClick(widget(ControlId::Label8));
  EXPECT_TRUE(station->laser_firing());  // switched on once, not pulsed
}

TEST_F(PanelTest, ClicksOnButtonsRunTheirCommands) {
  Start();
  // A degree other than 0, so that the park started by the click can be told from one that never
  // ran.
  m().CurDegree = 45;
  ASSERT_TRUE(ClickControl(panel(), ControlId::Command1));
  EXPECT_EQ(m().CurDegree, 0);
  EXPECT_EQ(qt->Caption(ControlId::Label7), "Motor Parked");
  EXPECT_EQ(qt->Focused(), ControlId::Command1);
}

TEST_F(PanelTest, HiddenControlsCannotBeClickedOrFocused) {
  Start();
  for (ControlId id : {ControlId::Command4, ControlId::Command5}) {
    EXPECT_FALSE(ClickControl(panel(), id)) << ControlName(id);
    EXPECT_FALSE(FocusControl(panel(), id)) << ControlName(id);
  }
  // The text boxes are tried for focus only, as a click is meant for buttons and labels.
  for (ControlId id : {ControlId::Text1, ControlId::Text2, ControlId::Text3})
    EXPECT_FALSE(FocusControl(panel(), id)) << ControlName(id);
  // The refused attempts must leave the focus where it was, not drop it.
  EXPECT_EQ(qt->Focused(), ControlId::Command1);
}

TEST_F(PanelTest, TypingIntoTheFocusBoxSetsTheAdjustmentAndEnterReturnsToPark) {
  Start();
  ASSERT_TRUE(TypeText(panel(), ControlId::Text4, "1500"));
  EXPECT_EQ(qt->Caption(ControlId::Text4), "1500");
  // The adjustment follows each typed character rather than the finished text: 1, 15 and 150 are
  // taken in turn, then 1500 is refused and 150 stays, while the box itself goes on showing 1500.
  EXPECT_EQ(m().FocusAdjust.LabelText(), "150");  // 1500 is out of range: the last good text
  EXPECT_EQ(qt->Focused(), ControlId::Text4);
  // Kept as a plain integer, so that it can be compared after the Enter whatever happens to the
  // machine's own value.
  const int jog_index = m().JogSpeedIndex.ToInt16();
  PressKey(panel(), "Enter");
  EXPECT_EQ(qt->Focused(), ControlId::Command1);
  EXPECT_EQ(m().JogSpeedIndex, jog_index);  // keys in the box are no commands
}

TEST_F(PanelTest, FocusBoxIsDisabledByThePaintWhenManualControlIsOff) {
  para.items[15] = "0";
  Start();
  EXPECT_FALSE(qt->Enabled(ControlId::Text4));
  // TypeText reports the disabled box by returning false, and the adjustment stays empty because
  // no character got through.
  EXPECT_FALSE(TypeText(panel(), ControlId::Text4, "5"));
  EXPECT_EQ(m().FocusAdjust.IsEmpty(), true);
}

TEST_F(PanelTest, ClosingRunsTheUnloadAndEndsWithStatusZero) {
  Start();
  // A value to look for in the position file, which the unload writes when the panel closes.
  m().CurDegree = 12;
  panel().close();
  // The hook installed in SetUp stores the status. If the process end were never reached,
  // end_status would hold no value and this comparison would fail too.
  EXPECT_EQ(end_status, 0);
  EXPECT_NE(ReadFile(scratch + "/last.txt").find("12"), std::string::npos);
}

TEST_F(PanelTest, AFailingUnloadEndsWithTheReportAndWritesNoPositionFile) {
  Start();
  // A register block whose control register lies past the largest 16-bit port.
  m().PortMode = 1;
  // The base itself still fits, being the largest 16-bit value; it is the control register above
  // it that fails once the unload works with the ports.
  m().PortBase = 32767;
  panel().close();
  EXPECT_EQ(end_status, 1);
  // The missing file shows that the failure comes before the position is written, so a failed
  // unload leaves no position behind.
  EXPECT_FALSE(FileExists(scratch + "/last.txt"));
}

// The code comes from the text of the event, not from the key: Key_E gives 101 with "e" and 69
// with "E", and both Enter keys give 13. Keys without text give no code. Neither does Alt+P,
// although it carries the text "p", so an access key is not taken for a typed command.
TEST(CharacterCodeTest, KeysGiveTheCodeTheyType) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    std::optional<int16_t> code;
  } cases[] = {
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", 27},
      {Qt::Key_Space, Qt::NoModifier, " ", 32},
      {Qt::Key_Return, Qt::NoModifier, "\r", 13},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", 13},
      {Qt::Key_6, Qt::KeypadModifier, "6", 54},
      {Qt::Key_E, Qt::NoModifier, "e", 101},
      {Qt::Key_E, Qt::ShiftModifier, "E", 69},
      {Qt::Key_Exclam, Qt::ShiftModifier, "!", 33},
      {Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
      {Qt::Key_F1, Qt::NoModifier, "", std::nullopt},
      {Qt::Key_P, Qt::AltModifier, "p", std::nullopt},
  };
  for (const auto& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
    EXPECT_EQ(CharacterCode(event), c.code) << c.key;
  }
}

// Keys typed while the routines step wait in the window's input: a look for Esc takes the Esc
// alone, and the other keys reach the focused button at the next yield, in their order.
TEST_F(PanelTest, ALookForEscTakesItAndHoldsTheOtherKeysForTheNextYield) {
  Start();
  const Loose laser = Machine().LaserState, vacuum = Machine().VacuumState;
  QueueKey(panel(), "5");
  QueueKey(panel(), "Esc");
  QueueKey(panel(), "2");
  EXPECT_TRUE(qt->TakeWaitingEsc());
  EXPECT_TRUE(Machine().LaserState == laser);
  EXPECT_TRUE(Machine().VacuumState == vacuum);
  EXPECT_FALSE(qt->TakeWaitingEsc()) << "the Esc was taken once";
  qt->ProcessEvents();
  EXPECT_FALSE(Machine().LaserState == laser);
  EXPECT_FALSE(Machine().VacuumState == vacuum);
  EXPECT_EQ(Machine().StopRequested.value(), 0) << "the Esc never reached the window";
}

}  // namespace
}  // namespace gm
