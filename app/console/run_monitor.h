// RunMonitor: the console, a second window beside MarkingPanel. A large STOP button
// (and Esc typed anywhere in the console) stops what runs as Esc on the panel does; no other key
// acts from here. A banner names the machine's state (IDLE, HOMING, JOGGING, MARKING, ROTATE &
// MARK, STOPPED, POSITION UNCERTAIN, LASER ON, DRY RUN). Below it, what its RunWatch knows: the
// planned path of "c:\tesk3d\abc.txt" unrolled around the girdle (angle across, height up) and
// the focus profile below it, where the machine stands (with units, and whether each axis was
// homed), the stretch marked so far, the run's progress and time left, and on the simulated
// station the station's own motor positions, outputs and lost steps; the legend of the command
// keys with the jog step in units; and every caption the status line showed, with its time.
// It refreshes only inside the routines' own repaints and yields: at once when the laser's level,
// the state or the run's record changed, otherwise at most about 30 times a second, so the
// machine's pacing stays as it is. A refresh repaints only the parts whose picture changed
// (nothing while nothing changes). It never steps a motor nor writes a port.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/run_watch.h"
#include "pathdata/plot_scale.h"
#include "ports/sim_station.h"

namespace gm {

class RunMonitor : public QWidget {
 public:
  // `station`: the simulated station behind the ports, or null on a real machine.
  // `interlock_on`: the dry run's laser interlock holds the laser off.
  RunMonitor(std::shared_ptr<SimulatedStation> station, bool interlock_on,
             QWidget* parent = nullptr);
  // A console in a process of its own: the station as published, STOP through `stop`, the
  // status line's captions given by AddMessage; it refreshes when told (RefreshNow).
  RunMonitor(std::shared_ptr<StationSource> station, bool interlock_on, std::function<void()> stop,
             QWidget* parent = nullptr);
  ~RunMonitor() override;
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  // What the repaint and yield observers call: refreshes and redraws unless the last refresh
  // was less than kRefreshInterval ago (one steady_clock read decides).
  void OnRoutineEvent();
  // Reads the machine, the point file and the station now and repaints the parts of the window
  // whose picture that changed.
  void RefreshNow();

  static constexpr std::chrono::milliseconds kRefreshInterval{33};

  int refreshes() const { return refreshes_; }
  // What the window shows, as of the last refresh.
  const RunWatch& watch() const { return watch_; }
  // The banner's names as the machine stands now, one blank between them: "STOPPED DRY RUN".
  std::string StateLine() const;

  // The STOP button: as Esc on the panel. Clicked by a script through ClickStop().
  QPushButton* stop_button() const { return stop_; }
  void ClickStop();
  // Every caption the status line showed, as the console lists it: "hh:mm:ss  text".
  QPlainTextEdit* message_list() const { return messages_view_; }
  const ConsoleMessages& messages() const { return messages_; }
  // A caption the status line showed, logged as given (a console of its own).
  void AddMessage(const ConsoleMessage& message);
  RunWatch& watch() { return watch_; }
  // Puts `widget` (made a child of this window) in the side column, between the texts and the
  // message list, as tall as its size hint asks; the message list keeps what is left.
  void AddSideWidget(QWidget* widget);

  // The window's parts as the layout places them, each with its name: the drawing's regions
  // (banner, plots with their tick labels, legend, texts, keys, the message list's title) and the
  // child widgets. None overlaps another and all lie within the window.
  std::vector<std::pair<std::string, QRect>> Regions() const;

  // The banner's colours of the state `name`: its ground and its text.
  struct StateColours {
    QColor back, text;
  };
  static StateColours ColoursOfState(const std::string& name);
  // The contrast of two colours as the web's accessibility guidelines measure it (1 to 21).
  static double Contrast(const QColor& a, const QColor& b);

  // `text` with a word joiner on both sides of every path separator, so that a line is never
  // broken inside a file name such as c:\tesk3d\abc.txt (the text otherwise wraps between words).
  static QString WithPathsKeptWhole(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Repaints, around the STOP button and the message list, the parts whose picture differs from
  // what was painted last (the whole drawing when the layout or the plots' frames change), if it
  // is shown.
  void RepaintDrawing();
  void Refresh(std::chrono::steady_clock::time_point now);
  void TakeStatusLine();
  void PlaceChildren();
  void PaintBanner(QPainter& p, const QRectF& banner);
  // `key`: PartKey(kKeysPart) as it is now.
  void DrawKeys(QPainter& p, const QRectF& box, const std::string& key);
  void PaintKeys(QPainter& p, const QRectF& box);

  // Drawing (run_monitor_drawing.cpp). The plots' frames, grid and planned path are kept in a
  // picture drawn again only when the size, the path, the spans or the focus adjustment change;
  // the marked lines are drawn over a copy of it, from their start when a run starts (or they
  // are cleared), otherwise each refresh adds the new stretches of line to it.
  // The side column, top to bottom: `side` (the run, the position, the station), `extra` (the
  // widget of AddSideWidget, empty without one), the message list's title and the list. The
  // plots, their legend and the keys stand left of it.
  struct Layout {
    QRectF height_plot, focus_plot, legend, side, banner, stop, keys, extra, messages_title,
        messages;
    bool operator==(const Layout& o) const {
      return height_plot == o.height_plot && focus_plot == o.focus_plot && legend == o.legend &&
             side == o.side && banner == o.banner && stop == o.stop && keys == o.keys &&
             extra == o.extra && messages_title == o.messages_title && messages == o.messages;
    }
  };
  // The layout of the window as it stands, worked out again only when what it depends on
  // changed (the size, the font, the side texts, the keys' rows, the added widget's size): its
  // measure of the side texts is the dearest part of a refresh that finds nothing new.
  Layout ComputeLayout() const;
  // The same, given the keys of the side texts and the keys' legend as they are now.
  Layout ComputeLayout(std::string side_key, std::string keys_key) const;
  Layout LayoutAnew() const;
  // The parts of the drawing that change on their own, each with the place it may paint in and a
  // key of what it shows now: equal keys, the same picture.
  enum Part { kBannerPart, kPlotsPart, kSidePart, kLegendPart, kKeysPart, kPartCount };
  static QRectF PartRect(const Layout& layout, Part part);
  std::string PartKey(Part part) const;
  using PartKeys = std::array<std::string, kPartCount>;
  PartKeys AllPartKeys() const;
  // The window less its child widgets, which paint themselves.
  QRegion DrawingRegion() const;
  // Brings the plots' picture up to the watch: drawn anew, or the new stretches added.
  void UpdateLayer(const Layout& layout);
  void RenderPath(const Layout& layout);
  void RenderLayer(const Layout& layout);
  void ExtendLayer(const Layout& layout);
  // Draws the side texts in `side` (only measures them without a painter); returns their height.
  double PaintSidePanel(QPainter* p, const QRectF& side) const;
  // The side texts' height while a run shows all of its rows.
  double ReservedSideHeight() const;
  void PaintLegend(QPainter& p, const QRectF& box) const;
  double KeysHeight(double width) const;
  // What the picture of the plots' frames and planned path shows: the window's size and pixel
  // ratio, the path read (its identity: the reading's count) and the plots' scales.
  struct PathState {
    QSize size;
    qreal ratio = 0;
    uint64_t plan_version = 0;
    ValueSpan height, focus;
    double focus_adjust = 0;
    bool operator==(const PathState& o) const {
      return size == o.size && ratio == o.ratio && plan_version == o.plan_version &&
             height == o.height && focus == o.focus && focus_adjust == o.focus_adjust;
    }
  };
  PathState CurrentPathState() const;
  // The marked lines drawn over it start again when they were cleared.
  struct MarksState {
    uint64_t marks_generation = 0, sampled_generation = 0;
    bool operator==(const MarksState& o) const {
      return marks_generation == o.marks_generation && sampled_generation == o.sampled_generation;
    }
  };
  MarksState CurrentMarksState() const;
  // How much of a stretch's lines is in the picture already.
  struct DrawnUpTo {
    size_t line = 0, point = 0;
  };

  void Build(bool interlock_on);
  void ShowMessage(const ConsoleMessage& m);

  RunWatch watch_;
  ConsoleMessages messages_;
  std::vector<ConsoleMessage> given_;  // the messages of a console of its own
  std::function<void()> stop_action_;
  QPushButton* stop_ = nullptr;
  QPlainTextEdit* messages_view_ = nullptr;
  QWidget* side_widget_ = nullptr;
  int repaint_observer_ = 0, yield_observer_ = 0;
  std::chrono::steady_clock::time_point last_refresh_{};
  bool trailing_refresh_ = false;  // a refresh is due once the interval has passed
  int refreshes_ = 0;

  // The keys RepaintDrawing worked out, for the paint its repaint() makes at once; null otherwise.
  const PartKeys* repaint_keys_ = nullptr;
  QPixmap keys_picture_;  // the legend as last drawn, for its jog rows (its part key) and size
  std::string keys_picture_key_;
  QSize keys_picture_size_;
  QPixmap path_picture_;  // the frames and the planned path
  PathState path_state_;
  bool path_valid_ = false;
  QPixmap layer_;  // the same with the marked lines
  MarksState marks_state_;
  bool layer_valid_ = false;
  std::array<DrawnUpTo, 2> drawn_{};  // per stretch, in the order of RunWatch::Stretches()
  // What each part showed when it was last painted whole, and the layout then.
  std::array<std::string, kPartCount> painted_;
  std::array<bool, kPartCount> painted_valid_{};
  Layout painted_layout_;
  bool painted_layout_valid_ = false;
  struct LayoutCache {
    bool valid = false;
    QSize size, extra_hint;
    QFont font;
    std::string side, keys;
    Layout layout;
  };
  mutable LayoutCache layout_cache_;
};

}  // namespace gm
