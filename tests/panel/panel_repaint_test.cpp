// The immediate repaint of the Qt window: after RepaintNow the screen shows the window as it
// stands, with no event handled in between, whatever changed; the position labels look as any
// label does with the same caption.
#include <QBackingStore>
#include <QImage>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "panel/control_widgets.h"
#include "panel_fixture.h"
#include "platform/toolkit.h"
#include "startup/startup.h"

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
