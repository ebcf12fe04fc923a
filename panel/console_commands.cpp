// The console's command buttons, its check report and its runs list.
#include "panel/console_commands.h"

#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <system_error>
#include <utility>
#include <vector>

#include "console/check_report.h"
#include "console/console_check.h"
#include "marking/run_journal.h"
#include "panel/console_link.h"
#include "pathdata/girdle_geometry.h"

namespace gm {

namespace {

// "12  11:39:02Z  mark  ZJ-0042  stopped, stopped at record 40 of 161": what a supervisor looks
// for first; an operation running now has no number yet.
QString RunLine(const JournalRow& row) {
  std::string line = row.run > 0 ? std::to_string(row.run) : std::string("-");
  line += "  " + (row.started.size() >= 20 ? row.started.substr(11) : row.started);
  line += "  " + row.operation;
  if (!row.stone.empty()) line += "  " + row.stone;
  line += "  " + (row.result.empty() ? std::string("started") : JournalResultText(row));
  if (!row.resumes_run.empty()) line += "  resumes " + row.resumes_run;
  return QString::fromStdString(line);
}

}  // namespace

ConsoleCommands::ConsoleCommands(RunWatch* watch, std::function<void(const std::string&)> ask_click,
                                 QWidget* parent)
    : QWidget(parent), watch_(watch), ask_click_(std::move(ask_click)) {
  setObjectName(QStringLiteral("ConsoleCommands"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  check_ = new QPushButton(QStringLiteral("Check export"), this);
  check_->setObjectName(QStringLiteral("CheckExportButton"));
  check_->setCheckable(true);  // down while the checked path is shown
  frame_ = new QPushButton(QStringLiteral("Frame"), this);
  frame_->setObjectName(QString::fromLatin1(kFrameButtonName));
  row->addWidget(check_);
  row->addWidget(frame_);
  column->addLayout(row);
  resume_ = new QPushButton(this);
  resume_->setObjectName(QString::fromLatin1(kResumeButtonName));
  resume_->hide();
  column->addWidget(resume_);
  report_ = new QPlainTextEdit(this);
  report_->setObjectName(QStringLiteral("CheckReport"));
  report_->setReadOnly(true);
  report_->setPlaceholderText(QStringLiteral("Check export: what Get Data and MARK would do"));
  // The placeholder's own grey stands at 4:1 on white; this one at 5.9:1.
  QPalette palette = report_->palette();
  palette.setColor(QPalette::PlaceholderText, QColor(100, 100, 100));
  report_->setPalette(palette);
  column->addWidget(report_, 3);
  column->addWidget(new QLabel(QStringLiteral("Runs"), this));
  runs_ = new QListWidget(this);
  runs_->setObjectName(QStringLiteral("RunsList"));
  column->addWidget(runs_, 2);
  // On a small screen the lists give way first: the message list below keeps its room.
  report_->setMinimumHeight(44);
  runs_->setMinimumHeight(36);
  // The keyboard stays with the panel: these take no focus.
  for (QWidget* w : std::vector<QWidget*>{check_, frame_, resume_, report_, runs_})
    w->setFocusPolicy(Qt::NoFocus);

  QObject::connect(check_, &QPushButton::clicked, this, [this] { CheckClicked(); });
  QObject::connect(frame_, &QPushButton::clicked, this, [this] { ask_click_(kFrameButtonName); });
  QObject::connect(resume_, &QPushButton::clicked, this, [this] { ask_click_(kResumeButtonName); });
  Update(nullptr);
}

void ConsoleCommands::Update(const StatusRecord* record) {
  live_ = record != nullptr;
  if (record) record_ = *record;
  const bool idle = live_ && record_.running_count == 0;
  check_->setEnabled(idle || check_->isChecked());
  frame_->setEnabled(idle);
  // A run's start shows abc.txt's path again, and the report of the check goes with it.
  if (check_->isChecked() && !watch_->showing_checked_path()) {
    check_->setChecked(false);
    report_->clear();
  }
  const std::optional<ResumeOffer> offer =
      live_ ? ResumeOfferInConsole(record_) : std::optional<ResumeOffer>();
  if (offer) resume_->setText(QString::fromStdString(ResumeOfferText(*offer)));
  resume_->setVisible(offer.has_value());
  resume_->setEnabled(offer && idle);
  ReadRunsIfChanged();
}

void ConsoleCommands::CheckClicked() {
  if (!check_->isChecked()) {
    watch_->ShowPointFile();
    report_->clear();
    return;
  }
  const ExportCheck check = CheckExportInConsole(record_);
  std::vector<GirdlePoint> path;
  path.reserve(check.records.size());
  for (const PolarValues& v : check.records)
    path.push_back(AsGirdlePoint(PolarRecord{v.radius, v.height, v.angle}));
  watch_->ShowCheckedPath(path, "checked export: " + std::to_string(path.size()) + " records");
  // The verdict in words and in colour: green to mark, red for a refusal (an error).
  report_->clear();
  QTextCursor cursor(report_->document());
  for (const CheckReportLine& line : CheckReport(check)) {
    QTextCharFormat format;
    using Kind = CheckReportLine::Kind;
    const bool verdict = line.kind == Kind::Passes || line.kind == Kind::Refused;
    format.setFontWeight(verdict ? QFont::Bold : QFont::Normal);
    format.setForeground(line.kind == Kind::Passes   ? QColor(0, 110, 0)
                         : line.kind == Kind::Detail ? QColor(Qt::black)
                                                     : QColor(200, 0, 0));
    if (!report_->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(line.text), format);
  }
  report_->moveCursor(QTextCursor::Start);
}

void ConsoleCommands::ReadRunsIfChanged() {
  std::error_code error;
  const std::string path = JournalPath();
  const auto time = std::filesystem::last_write_time(path, error);
  const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
  // No journal is one state, compared as such: read (and the list made again) only on a change.
  const auto seen_time = error ? std::filesystem::file_time_type{} : time;
  const std::uintmax_t seen_size = error ? 0 : size;
  if (journal_looked_ && seen_time == journal_time_ && seen_size == journal_size_) return;
  journal_looked_ = true;
  journal_time_ = seen_time;
  journal_size_ = seen_size;
  std::string problem;
  const std::vector<JournalRow> rows = ReadJournalRuns(kListedRuns, &problem);
  runs_->clear();
  // The newest first.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) runs_->addItem(RunLine(*it));
  if (!problem.empty()) runs_->addItem(QString::fromStdString(problem));
}

}  // namespace gm
