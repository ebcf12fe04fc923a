// The window as designed: every control of the design table with its name, kind, place, size,
// caption, font, colours, tooltip, visibility and enabled state; the window's title, size, icon.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "panel_fixture.h"

namespace gm {
namespace {

// Checks the window as CreatePanel builds it, without Start, so neither Main nor the load handler
// has altered the design. The design table is in twips; the two helpers turn it into pixels at the
// screen's resolution.
class PanelLayoutTest : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    qt->CreatePanel();  // the designed state: no load handler has run
    // The panel must exist by now, since the resolution is asked of the screen it is on.
    dpi_x = panel().screen()->logicalDotsPerInchX();
    dpi_y = panel().screen()->logicalDotsPerInchY();
  }
  // An inch has 1440 twips, so at 96 dpi the window's 6210 twips become 414 px. Each length is
  // rounded by itself.
  int px(int twips) const { return qRound(twips * dpi_x / 1440.0); }
  int py(int twips) const { return qRound(twips * dpi_y / 1440.0); }
  double dpi_x = 0, dpi_y = 0;
};

// A null widget is of no kind: qobject_cast gives null for it and the result is false.
bool IsKind(const QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::Frame:
      return qobject_cast<const QGroupBox*>(w) != nullptr;
    case ControlKind::Button:
      return qobject_cast<const QPushButton*>(w) != nullptr;
    case ControlKind::Label:
      return qobject_cast<const QLabel*>(w) != nullptr;
    case ControlKind::TextBox:
      return qobject_cast<const QLineEdit*>(w) != nullptr;
  }
  return false;
}

TEST_F(PanelLayoutTest, EveryControlIsBuiltAsDesigned) {
  ASSERT_EQ(PanelDesign().size(), 27u);
  for (const ControlDesign& d : PanelDesign()) {
    SCOPED_TRACE(d.name);
    QWidget* w = widget(d.id);
    // Ends the test here when a control is missing, because the lines below use the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName().toStdString(), d.name);
    EXPECT_TRUE(IsKind(w, d.kind));
    // A control without a parent in the table sits directly on the panel.
    QWidget* container = d.parent == ControlId::None ? &panel() : widget(d.parent);
    EXPECT_EQ(w->parentWidget(), container);
    // Qt's geometry is relative to the parent widget, so left and top count from the container's
    // corner, not the window's.
    EXPECT_EQ(w->geometry(), QRect(px(d.left), py(d.top), px(d.width), py(d.height)));
    EXPECT_EQ(qt->Caption(d.id), d.caption);
    EXPECT_EQ(w->toolTip().toStdString(), d.tooltip);
    EXPECT_EQ(qt->Visible(d.id), d.visible);
    EXPECT_EQ(qt->Enabled(d.id), d.enabled);
    EXPECT_EQ(qt->BackColor(d.id), d.back);
    EXPECT_EQ(qt->ForeColor(d.id), d.fore);
    // A design without a point size of its own leaves the font unchecked.
    if (d.font_points > 0) {
      EXPECT_DOUBLE_EQ(w->font().pointSizeF(), d.font_points);
      EXPECT_EQ(w->font().bold(), d.bold);
    }
    // Labels and frames must refuse the focus; otherwise Tab would stop on them.
    const bool takes_focus = d.kind == ControlKind::Button || d.kind == ControlKind::TextBox;
    EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, takes_focus);
  }
}

TEST_F(PanelLayoutTest, WindowHasItsTitleFixedClientAreaAndIcon) {
  EXPECT_EQ(panel().windowTitle(), QStringLiteral("LASER Marking Panel For TAVU"));
  EXPECT_EQ(panel().size(), QSize(px(6210), py(5175)));
  // Equal limits are what keep the window from being resized.
  EXPECT_EQ(panel().minimumSize(), panel().maximumSize());
  EXPECT_FALSE(panel().windowIcon().pixmap(32, 32).isNull());
}

TEST_F(PanelLayoutTest, LabelsShowOneAmpersandForTwoAndKeepTheirBlanks) {
  auto shown = [&](ControlId id) { return static_cast<QLabel*>(widget(id))->text(); };
  EXPECT_EQ(shown(ControlId::Label10), QStringLiteral("ROTATE & MARK"));
  EXPECT_EQ(qt->Caption(ControlId::Label10), "ROTATE && MARK");
  EXPECT_EQ(shown(ControlId::Label11), QStringLiteral("    TOGGLE VIEWS"));
  EXPECT_EQ(shown(ControlId::Label8), QStringLiteral("  START LASER "));
  // A single ampersand is dropped, a pair becomes one, and a lone one at the end vanishes too.
  EXPECT_EQ(ShownLabelText(QStringLiteral("&Go && &stop&")), QStringLiteral("Go & stop"));
  // A caption set at run time is read back as written.
  qt->SetCaption(ControlId::Label7, "A && B");
  EXPECT_EQ(qt->Caption(ControlId::Label7), "A && B");
  EXPECT_EQ(shown(ControlId::Label7), QStringLiteral("A & B"));
}

TEST_F(PanelLayoutTest, JogAmountIsRightAlignedOnPaleYellow) {
  auto* label = static_cast<QLabel*>(widget(ControlId::Label18));
  EXPECT_TRUE(label->alignment() & Qt::AlignRight);
  // Without the automatic fill a label would not paint its own background, and the palette colour
  // below would stay unseen.
  EXPECT_TRUE(label->autoFillBackground());
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 255, 192));
  EXPECT_FALSE(static_cast<QLabel*>(widget(ControlId::Label7))->alignment() & Qt::AlignRight);
}

TEST_F(PanelLayoutTest, ButtonCaptionsMarkTheirAccessKeys) {
  // QPushButton takes the shortcut from the ampersand in its text, so "&Park" gives Alt+P.
  EXPECT_EQ(static_cast<QPushButton*>(widget(ControlId::Command1))->shortcut(),
            QKeySequence(Qt::ALT | Qt::Key_P));
  EXPECT_EQ(static_cast<QPushButton*>(widget(ControlId::Command3))->shortcut(),
            QKeySequence(Qt::ALT | Qt::Key_H));
}

TEST_F(PanelLayoutTest, StateChangesBeforeTheWindowShowsAreKept) {
  qt->SetVisible(ControlId::Label6, true);
  qt->SetVisible(ControlId::Label7, false);
  qt->SetEnabled(ControlId::Text4, false);
  qt->SetBackColor(ControlId::Label9, colours::kRed);
  // The window is not yet shown, so this has to report the state set for the control, not whether
  // it can be seen on the screen.
  EXPECT_TRUE(qt->Visible(ControlId::Label6));
  EXPECT_FALSE(qt->Visible(ControlId::Label7));
  EXPECT_FALSE(qt->Enabled(ControlId::Text4));
  EXPECT_EQ(qt->BackColor(ControlId::Label9), colours::kRed);
  // Only the back colour was set, so the text keeps its designed colour.
  EXPECT_EQ(qt->ForeColor(ControlId::Label9), colours::kBlue);
}

}  // namespace
}  // namespace gm
