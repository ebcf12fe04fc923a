// The focus adjustment box: which texts become FocusAdjust, and Enter.
#include <gtest/gtest.h>

#include "motion/focus_adjust.h"
#include "support/station_fixture.h"

namespace gm::test {
namespace {

class FocusAdjustTest : public StationTest {
 protected:
  // The marker matches none of the expected texts, so a FocusAdjust that holds a number fails the
  // comparison.
  std::string Held() { return m().FocusAdjust.IsText() ? m().FocusAdjust.text() : "<not text>"; }
};

TEST_F(FocusAdjustTest, TypingKeystrokeByKeystrokeKeepsTheLastAcceptedText) {
  // "1500" is out of range, so the "150" accepted one keystroke earlier stays.
  for (const char* text : {"1", "15", "150", "1500"}) Text4Changed(text);
  EXPECT_EQ(Held(), "150");
  EXPECT_DOUBLE_EQ(m().FocusAdjust.ToDouble(), 150);  // the text takes part as its number
}

TEST_F(FocusAdjustTest, AcceptsOnlyWholeNumbersStrictlyBetweenMinusAndPlus1000) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // Fractions and outer blanks pass, and the text is kept as typed: " 25 " keeps its blanks. Both
  // limits are refused.
  const Case cases[] = {{"-999.5", true}, {"999.99", true},  {" 25 ", true},   {"0", true},
                        {"-1000", false}, {"1000", false},   {"1e3", false},   {"abc", false},
                        {"-", false},     {"", false},       {"12abc", false}, {"1 2", false},
                        {".", false},     {"-1000.5", false}};
  for (const Case& c : cases) {
    // Starting each case from "7", which no case types, shows a refused text as unchanged.
    m().FocusAdjust = Loose::Text("7");
    Text4Changed(c.text);
    EXPECT_EQ(Held(), c.accepted ? c.text : "7") << '"' << c.text << '"';
  }
}

TEST_F(FocusAdjustTest, EnterMovesTheFocusToParkAndNothingElse) {
  MoveFocus(ControlId::Text4);
  m().FocusAdjust = Loose::Text("5");
  // Counted after MoveFocus, so only repaints from the key presses can make a difference.
  int repaints = toolkit->repaints();
  Text4KeyPress('4');
  EXPECT_EQ(toolkit->Focused(), ControlId::Text4);
  Text4KeyPress(13);
  EXPECT_EQ(toolkit->Focused(), ControlId::Command1);
  EXPECT_EQ(Held(), "5");
  EXPECT_EQ(toolkit->repaints(), repaints);
  // A completed park would leave "Motor Parked" in this history.
  EXPECT_TRUE(toolkit->CaptionHistory(ControlId::Label7).empty());  // no park was started
}

}  // namespace
}  // namespace gm::test
