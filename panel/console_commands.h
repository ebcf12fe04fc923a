// ConsoleCommands: the operator's commands in a console of its own, one widget for its side
// panel. "Check export" works out in this process what "Get Data and MARK" would do with the
// planning export (files read only: nothing written, no port touched) and shows its path in the
// plots in place of abc.txt's, with the verdicts, the estimate and every refusal in a report; a
// second click, or a marking run's start, brings abc.txt's path back. "Frame" and "Resume at
// record N (D degrees)" are clicks the idle panel is asked to make through the status block; the
// resume button shows only while resume.txt offers a resume the panel would take. "Runs" lists
// the last runs of the journal, read again when the file changes.
#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "console/run_watch.h"
#include "status/status_block.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace gm {

class ConsoleCommands : public QWidget {
 public:
  // The runs the list shows at most.
  static constexpr size_t kListedRuns = 8;

  // `watch`: the console's plots' model, which shows the checked path. `ask_click`: asks the
  // panel to click the control named.
  ConsoleCommands(RunWatch* watch, std::function<void(const std::string&)> ask_click,
                  QWidget* parent = nullptr);

  // The panel as published now (null: no panel): the buttons, the offer and the runs list.
  void Update(const StatusRecord* record);

  QPushButton* check_button() const { return check_; }
  QPushButton* frame_button() const { return frame_; }
  QPushButton* resume_button() const { return resume_; }
  QPlainTextEdit* report() const { return report_; }
  QListWidget* runs() const { return runs_; }

 private:
  void CheckClicked();
  void ReadRunsIfChanged();

  RunWatch* watch_;
  std::function<void(const std::string&)> ask_click_;
  StatusRecord record_{};
  bool live_ = false;
  QPushButton* check_ = nullptr;
  QPushButton* frame_ = nullptr;
  QPushButton* resume_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QListWidget* runs_ = nullptr;
  bool journal_looked_ = false;
  std::filesystem::file_time_type journal_time_{};
  std::uintmax_t journal_size_ = 0;
};

}  // namespace gm
