// The console's window: its STOP button and Esc, the log of the status line, where it stands
// beside the panel, and when it refreshes its RunWatch and redraws. The drawing is in
// run_monitor_drawing.cpp.
#include "app/console/run_monitor.h"

#include <QFont>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QScopeGuard>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <array>
#include <exception>

#include "panel/console_link.h"
#include "panel/console_place.h"
#include "panel/error_report.h"
#include "panel/panel_icon.h"
#include "ports/termination.h"
#include "toolkit/controls.h"
#include "toolkit/toolkit.h"

namespace gm {

using Clock = std::chrono::steady_clock;

RunMonitor::RunMonitor(std::shared_ptr<SimulatedStation> station, bool interlock_on,
                       QWidget* parent)
    : QWidget(parent), watch_(std::move(station), interlock_on) {
  Build(interlock_on);
  repaint_observer_ = AddRepaintObserver([this] { OnRoutineEvent(); });
  yield_observer_ = AddYieldObserver([this](uint64_t) { OnRoutineEvent(); });
  // A command's start and end change the state: shown at once (the end of a run comes after
  // its last repaint, so no routine event would show it).
  SetConsoleActivityObserver([this] { OnRoutineEvent(); });
  // What start-up left on the status line (the park, an uncertain position) is the first entry.
  TakeStatusLine();
  Refresh(Clock::now());
}

RunMonitor::RunMonitor(std::shared_ptr<StationSource> station, bool interlock_on,
                       std::function<void()> stop, QWidget* parent)
    : QWidget(parent), watch_(std::move(station), interlock_on), stop_action_(std::move(stop)) {
  Build(interlock_on);
}

void RunMonitor::Build(bool interlock_on) {
  setWindowTitle(interlock_on ? QStringLiteral("Console - DRY RUN, laser held off")
                              : QStringLiteral("Console"));
  setWindowIcon(PanelIcon());
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);

  stop_ = new QPushButton(QStringLiteral("STOP"), this);
  stop_->setObjectName(QStringLiteral("StopButton"));
  stop_->setToolTip(QStringLiteral("Stops homing, rotate and mark or the marking run (Esc)"));
  // It takes no focus: a key typed in the console never clicks it (Space, Enter); Esc stops.
  stop_->setFocusPolicy(Qt::NoFocus);
  QFont big = stop_->font();
  big.setPointSizeF(22);
  big.setBold(true);
  stop_->setFont(big);
  stop_->setStyleSheet(QStringLiteral(
      "QPushButton { background: rgb(210,0,0); color: white; border: 3px solid rgb(120,0,0);"
      " border-radius: 6px; }"
      "QPushButton:pressed { background: rgb(150,0,0); }"));
  connect(stop_, &QPushButton::clicked, this, [this] { ClickStop(); });

  messages_view_ = new QPlainTextEdit(this);
  messages_view_->setObjectName(QStringLiteral("MessageList"));
  messages_view_->setReadOnly(true);  // selectable and copied with Ctrl+C
  messages_view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  messages_view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  messages_view_->installEventFilter(this);

  resize(1000, 1000);
  setMinimumSize(kConsoleMinimumWidth, kConsoleMinimumHeight);
}

RunMonitor::~RunMonitor() {
  if (stop_action_) return;  // a console of its own registered nothing
  SetConsoleActivityObserver(nullptr);
  RemoveObserver(repaint_observer_);
  RemoveObserver(yield_observer_);
}

void RunMonitor::ClickStop() {
  if (TerminationNoticed()) return;  // the program is closing: input goes nowhere
  // The console's request through the status block: at the yield this click came in, the same
  // command as Esc typed on the panel's focused button.
  if (stop_action_)
    stop_action_();
  else
    AskConsoleStop();
}

void RunMonitor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    ClickStop();
    event->accept();
    return;
  }
  // No other panel key acts from the console.
  event->ignore();
}

bool RunMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == messages_view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    ClickStop();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RunMonitor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceChildren();
}

void RunMonitor::PlaceChildren() {
  const Layout l = ComputeLayout();
  stop_->setGeometry(l.stop.toRect());
  messages_view_->setGeometry(l.messages.toRect());
  if (side_widget_) side_widget_->setGeometry(l.extra.toRect());
}

void RunMonitor::AddSideWidget(QWidget* widget) {
  side_widget_ = widget;
  widget->setParent(this);
  PlaceChildren();
  widget->show();
}

std::string RunMonitor::StateLine() const {
  return JoinedStateNames(watch_.CurrentStateNames());
}

void RunMonitor::TakeStatusLine() {
  Toolkit& toolkit = CurrentToolkit();
  if (!toolkit.PanelExists()) return;
  const bool added =
      messages_.Observe(toolkit.Visible(ControlId::Label7), toolkit.Caption(ControlId::Label7),
                        StatusLineShowsError(), std::chrono::system_clock::now());
  if (added) ShowMessage(messages_.messages().back());
}

void RunMonitor::AddMessage(const ConsoleMessage& message) {
  given_.push_back(message);
  ShowMessage(message);
}

void RunMonitor::ShowMessage(const ConsoleMessage& m) {
  QTextCharFormat format;
  format.setForeground(m.error ? QColor(200, 0, 0) : QColor(Qt::black));
  format.setFontWeight(m.error ? QFont::Bold : QFont::Normal);
  QTextCursor cursor(messages_view_->document());
  cursor.movePosition(QTextCursor::End);
  if (!messages_view_->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(m.time + "  " + m.text), format);
  messages_view_->ensureCursorVisible();
  messages_view_->moveCursor(QTextCursor::End);
}

void RunMonitor::Refresh(Clock::time_point now) {
  ++refreshes_;
  watch_.Update(now);
}

void RunMonitor::OnRoutineEvent() {
  if (watch_.has_station()) watch_.CatchRunStart();
  // Every caption is logged as it shows, throttle or not.
  // A caption that cannot be read or stored (memory) is missed, the routine goes on.
  try {
    TakeStatusLine();
  } catch (const std::exception&) {
  }
  const Clock::time_point now = Clock::now();
  // What must never be stale (the laser, the state, the run's record) refreshes at once.
  const bool changed = !(watch_.CurrentKey() == watch_.key_at_update());
  if (!changed && now - last_refresh_ < kRefreshInterval) {
    // The last change before the machine comes to rest (the laser off, the run over) must not
    // stay unseen: one refresh follows when the event loop next runs, after the interval.
    if (!trailing_refresh_) {
      trailing_refresh_ = true;
      auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(kRefreshInterval - (now - last_refresh_));
      QTimer::singleShot(static_cast<int>(wait.count()), this, [this] {
        trailing_refresh_ = false;
        try {
          RefreshNow();
        } catch (const std::exception&) {  // as below
        }
      });
    }
    return;
  }
  last_refresh_ = now;
  // What goes wrong in the console stays in the console: a point file that cannot be read
  // (RuntimeError) or memory for its lines (bad_alloc); the routine it watches goes on.
  try {
    Refresh(now);
    RepaintDrawing();
  } catch (const std::exception&) {
  }
}

void RunMonitor::RefreshNow() {
  last_refresh_ = Clock::now();
  try {
    TakeStatusLine();
  } catch (const std::exception&) {  // a missed caption, as above
  }
  Refresh(last_refresh_);
  RepaintDrawing();
}

QRegion RunMonitor::DrawingRegion() const {
  QRegion around(rect());
  around -= stop_->geometry();
  around -= messages_view_->geometry();
  if (side_widget_) around -= side_widget_->geometry();
  return around;
}

void RunMonitor::RepaintDrawing() {
  if (!isVisible()) return;
  // The STOP button and the message list draw themselves when they change; a refresh redraws
  // only what this window paints around them (the list's text layout is the dearest part).
  const QRegion around = DrawingRegion();
  // What each part shows now; the paint that repaint() makes at once takes them from here.
  const PartKeys keys = AllPartKeys();
  repaint_keys_ = &keys;
  const auto lent = qScopeGuard([this] { repaint_keys_ = nullptr; });
  // The side texts grow and shrink (a progress bar, a long value): the column below follows.
  const Layout l = ComputeLayout(keys[kSidePart], keys[kKeysPart]);
  if (l.messages.toRect() != messages_view_->geometry() ||
      (side_widget_ && l.extra.toRect() != side_widget_->geometry())) {
    PlaceChildren();
    repaint();
    return;
  }
  // Another layout or other frames (size, path, scales): all of it. Otherwise the parts that
  // show something new, and nothing while nothing changed.
  QRegion changed;
  if (!painted_layout_valid_ || !(l == painted_layout_) || !path_valid_ ||
      !(CurrentPathState() == path_state_)) {
    changed = around;
  } else {
    for (int i = 0; i < kPartCount; ++i)
      if (!painted_valid_[i] || keys[i] != painted_[i])
        changed += PartRect(l, static_cast<Part>(i)).toAlignedRect();
    changed &= around;
  }
  if (!changed.isEmpty()) repaint(changed);
}

}  // namespace gm
