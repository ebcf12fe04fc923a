// The panel's text in the faces installed here: each number label shows its widest value whole
// within its contents, and the status line its whole caption within its size, in a smaller type
// where it must, with the caption in its tooltip. With GIRDLEMARK_ARTIFACTS set to a folder, the
// window is saved there with the widest values shown (panel-widest-1.png, panel-widest-2.png)
// and with a status caption that had to be drawn smaller (panel-status-line.png).
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdlib>
#include <iostream>
#include <string>

#include "panel/control_widgets.h"
#include "panel_fixture.h"

namespace gm {
namespace {

class PanelTextFitTest : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Start();
  }
  // Saves the window as it shows now, where the artifacts are kept.
  void Save(const std::string& name) {
    const char* folder = std::getenv("GIRDLEMARK_ARTIFACTS");
    if (folder == nullptr || *folder == '\0') return;
    QCoreApplication::processEvents();
    const std::string path = std::string(folder) + "/" + name;
    EXPECT_TRUE(panel().grab().save(QString::fromStdString(path), "PNG")) << path;
  }
};

std::string FaceOf(const QFont& font) {
  return QFontInfo(font).family().toStdString();
}

// The room a text box gives its text across: its frame's contents less the text margins and the
// editor's own 2 px on each side, as QLineEdit lays its line out.
int TextRoom(const QLineEdit& box) {
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.rect = box.contentsRect();
  option.lineWidth =
      box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
  const QMargins margins = box.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * 2;
}

// The widest values the number labels and the focus box show: a degree below -359 is never
// shown after a park, but the load handler shows what the position file holds.
struct WidestValue {
  ControlId id;
  const char* text;
  int shot;  // which of the two saved pictures shows it
};
const WidestValue kWidestValues[] = {
    {ControlId::Label1, "-359.775", 1}, {ControlId::Label1, "359.775", 2},
    {ControlId::Label2, "-10000.5", 1}, {ControlId::Label2, "3258.25", 2},
    {ControlId::Label3, "-10000.5", 1}, {ControlId::Label3, "3258.25", 2},
    {ControlId::Text4, "123456", 1},    {ControlId::Text4, "-999.5", 2},
    {ControlId::Label18, "12.5", 1},    {ControlId::Label18, "100", 2},
};

TEST_F(PanelTextFitTest, EachNumberShowsWholeInItsLabel) {
  for (int shot : {1, 2}) {
    for (const WidestValue& v : kWidestValues)
      if (v.shot == shot) qt->SetCaption(v.id, v.text);
    // The status line as a refused import leaves it, over the numbers' picture.
    if (shot == 1)
      qt->SetCaption(ControlId::Label7,
                     "Planning export not found: /home/operator/stations/girdle-line-2/drive_c/"
                     "tavu/ZintarJarvo/plane1.osf");
    QCoreApplication::processEvents();
    for (const WidestValue& v : kWidestValues) {
      if (v.shot != shot) continue;
      QWidget* w = widget(v.id);
      const QString text = QString::fromLatin1(v.text);
      const QFontMetrics metrics(w->font());
      const std::string face = FaceOf(w->font());
      SCOPED_TRACE(std::string(ControlName(v.id)) + " \"" + v.text + "\" in " + face + " " +
                   std::to_string(w->font().pointSizeF()) + " pt");
      int room = 0, height_room = 0;
      if (auto* box = qobject_cast<QLineEdit*>(w)) {
        ASSERT_EQ(box->text(), text);
        room = TextRoom(*box);
        height_room = box->contentsRect().height();
      } else {
        auto* label = static_cast<KeyLabel*>(w);
        ASSERT_EQ(label->text(), text);
        room = label->contentsRect().width();
        height_room = label->contentsRect().height();
      }
      EXPECT_LE(metrics.horizontalAdvance(text), room);
      // A top-aligned line has its baseline one ascent down: the figures' ink lies within.
      const QRect ink = metrics.tightBoundingRect(text).translated(0, metrics.ascent());
      EXPECT_GE(ink.top(), 0);
      EXPECT_LE(ink.bottom() + 1, height_room);
    }
    Save("panel-widest-" + std::to_string(shot) + ".png");
  }
  // Which face each kind of text got, for the record of the run.
  std::cout << "faces: panel \"" << FaceOf(panel().font()) << "\", Label1 to Label3 \""
            << FaceOf(widget(ControlId::Label1)->font()) << "\", Label18 \""
            << FaceOf(widget(ControlId::Label18)->font()) << "\", Label7 \""
            << FaceOf(widget(ControlId::Label7)->font()) << "\"" << std::endl;
}

// The status line's captions, from a word to more than it can hold even at its floor size.
struct StatusCase {
  const char* what;
  std::string caption;
  bool shrinks;          // drawn smaller than the label's own 9.75 pt
  bool breaks_anywhere;  // one word longer than a line: broken within it
};

TEST_F(PanelTextFitTest, StatusLineShowsItsWholeCaptionWithinItsSize) {
  auto* label = static_cast<KeyLabel*>(widget(ControlId::Label7));
  const std::string long_path =
      "/home/operator/stations/girdle-line-2/programs/girdlemark/drive_c/tavu/ZintarJarvo/";
  const StatusCase cases[] = {
      {"a word", "Motor Parked", false, false},
      {"two lines in its own size", "Planning export not found: " + long_path + "plane1.osf", false,
       false},
      {"a refused export and the position file's report",
       "Planning export not found: " + long_path +
           "plane1.osf - the position file's focus adjustment 'x12' was set aside, and the "
           "height 99999999 lies beyond the travel of 50 mm from the start",
       true, false},
      {"one word longer than a line", "c:\\tesk3d\\abc3.txt:" + std::string(120, 'x') + "\\abc.txt",
       true, true},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    qt->SetCaption(ControlId::Label7, c.caption);
    QCoreApplication::processEvents();
    const QString caption = QString::fromStdString(c.caption);
    EXPECT_EQ(label->toolTip(), caption);
    const QFont shown = label->ShownFont();
    SCOPED_TRACE(FaceOf(shown) + " " + std::to_string(shown.pointSizeF()) + " pt");
    if (c.shrinks) {
      EXPECT_LT(shown.pointSizeF(), 9.75);
      EXPECT_GE(shown.pointSizeF(), 6.0);
    } else {
      EXPECT_DOUBLE_EQ(shown.pointSizeF(), 9.75);
    }
    const QRect area = label->contentsRect();
    const int wrap = c.breaks_anywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap;
    const QRect needed =
        QFontMetrics(shown).boundingRect(area, Qt::AlignLeft | Qt::AlignTop | wrap, caption);
    if (c.shrinks && !c.breaks_anywhere) Save("panel-status-line.png");
    EXPECT_TRUE(area.contains(needed)) << needed.width() << "x" << needed.height() << " in "
                                       << area.width() << "x" << area.height();
  }
  // More than the label holds at its floor: drawn at the floor, the tooltip still whole.
  const std::string endless(900, 'w');
  qt->SetCaption(ControlId::Label7, endless);
  EXPECT_DOUBLE_EQ(label->ShownFont().pointSizeF(), 6.0);
  EXPECT_EQ(label->toolTip().toStdString(), endless);
  qt->SetCaption(ControlId::Label7, "");
  EXPECT_TRUE(label->toolTip().isEmpty());
}

}  // namespace
}  // namespace gm
