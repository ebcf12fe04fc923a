// Delivery of a script's commands, the @yield ones from a yield observer.
#include "panel/script_runner.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <string_view>

#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "motion/delay.h"
#include "panel/commands/frame_resume.h"
#include "panel/console_link.h"
#include "panel/error_report.h"
#include "panel/operator_input.h"
#include "panel/panel_snapshot.h"
#include "ports/termination.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {

class Runner {
 public:
  Runner(MarkingPanel& panel, const std::string& script_name, ConsoleProcess* console)
      : panel_(panel), console_(console), where_(script_name.empty() ? "" : script_name + ": ") {}

  void Run(const std::vector<ScriptStep>& steps) {
    // The lambda holds `this`, so the observer has to be removed before the Runner goes; Run does
    // that after its loop.
    int observer = AddYieldObserver([this](uint64_t number) { AtYield(number); });
    SetShownErrorObserver([](const std::string& caption) {
      std::fprintf(stderr, "girdlemark: %s\n", caption.c_str());
    });
    for (const ScriptStep& step : steps) {
      if (closed_ || TerminationNoticed()) break;
      QCoreApplication::processEvents();
      // Asked again because the events just handled may have brought the termination notice.
      if (TerminationNoticed()) break;
      pending_ = &step.at_yields;
      next_ = 0;
      // Taken after the waiting events are handled, so that yields made by them do not count
      // towards this step's @yield numbers.
      base_ = YieldCount();
      delays_ = &step.at_delays;
      next_delay_ = 0;
      delay_base_ = DelayCalls();
      // Armed before the command is given, as its Delays happen inside Give, and disarmed straight
      // after so that it cannot go off in a later step.
      SetNextDelayAlarm();
      Give(step.command);
      SetDelayAlarm(0, nullptr);
      // The list is kept aside for the check below, while the null pending_ stops AtYield from
      // giving commands outside the step.
      const std::vector<ScriptYield>* left = pending_;
      pending_ = nullptr;
      // Only the first command left over is reported. A command waiting for yield 5 when just 3
      // came gives "@yield 5 not reached: the command yielded 3 times". After a close or a
      // termination nothing is reported, since the command may have been cut short.
      if (!closed_ && !TerminationNoticed() && next_ < left->size()) {
        Fail((*left)[next_].command.line, "@yield " + std::to_string((*left)[next_].yield_number) +
                                              " not reached: the command yielded " +
                                              std::to_string(YieldCount() - base_) + " times");
      }
      if (!closed_ && !TerminationNoticed() && next_delay_ < delays_->size()) {
        Fail((*delays_)[next_delay_].command.line,
             "@delay " + std::to_string((*delays_)[next_delay_].yield_number) +
                 " not reached: the command made " + std::to_string(DelayCalls() - delay_base_) +
                 " Delays");
      }
      delays_ = nullptr;
    }
    // Both observers go before the closing, because Close can end the process.
    RemoveObserver(observer);
    SetShownErrorObserver(nullptr);
    if (TerminationNoticed()) {
      EndIfTerminated();
      return;
    }
    if (!closed_) {
      // Lets events queued by the last command be handled before the window closes.
      QCoreApplication::processEvents();
      Close();
    }
  }

 private:
  // `number` counts from the program's start, so base_ is subtracted. Only an exact match at next_
  // counts, which requires the list in ascending order. With 2, 2, 5, the second yield gives two
  // commands and the fifth gives the last.
  void AtYield(uint64_t number) {
    // Several commands may wait for the same yield; each is given once.
    while (!closed_ && !TerminationNoticed() && pending_ && next_ < pending_->size() &&
           number - base_ == (*pending_)[next_].yield_number) {
      // next_ moves on before Give, so a yield made while the command is handled does not give it
      // a second time.
      const ScriptCommand& command = (*pending_)[next_++].command;
      Give(command);
    }
  }

  // The next @delay command, given from inside its Delay; several may wait for the same one.
  void SetNextDelayAlarm() {
    if (!delays_ || next_delay_ >= delays_->size()) return;
    SetDelayAlarm(delay_base_ + (*delays_)[next_delay_].yield_number, [this] {
      const uint64_t number = (*delays_)[next_delay_].yield_number;
      while (next_delay_ < delays_->size() && (*delays_)[next_delay_].yield_number == number) {
        const ScriptCommand& c = (*delays_)[next_delay_++].command;
        if (c.kind == ScriptCommand::Kind::Key) {
          QueueKey(panel_, c.argument);  // typed in the middle of a step: it waits
        } else {
          Give(c);
        }
      }
      SetNextDelayAlarm();
    });
  }

  // Something the operator could not have done on the window is only noted, while output that
  // cannot be written goes through Fail and affects the exit status.
  void Give(const ScriptCommand& c) {
    switch (c.kind) {
      case ScriptCommand::Kind::Click:
        if (!ClickControl(panel_, c.control))
          Note(c.line,
               std::string(ControlName(c.control)) + " is not showing; the click missed it");
        break;
      case ScriptCommand::Kind::ClickStop:
        // The request the console's STOP makes, whether a console is open or not.
        AskConsoleStop();
        break;
      case ScriptCommand::Kind::ClickFrame:
        FrameButtonClick();
        break;
      case ScriptCommand::Kind::ClickResume:
        ResumeButtonClick();
        break;
      case ScriptCommand::Kind::Key:
        PressKey(panel_, c.argument);
        break;
      case ScriptCommand::Kind::Focus:
        if (!FocusControl(panel_, c.control))
          Note(c.line, std::string(ControlName(c.control)) + " cannot take the focus");
        break;
      case ScriptCommand::Kind::Type:
        if (!TypeText(panel_, c.control, c.argument))
          Note(c.line,
               std::string(ControlName(c.control)) + " cannot take the focus; nothing typed");
        break;
      case ScriptCommand::Kind::Snapshot: {
        std::string error;
        if (!AppendSnapshot(panel_, c.argument, &error, console_))
          Fail(c.line, "cannot write the snapshot to " + c.argument + ": " + error);
        break;
      }
      case ScriptCommand::Kind::Geometry: {
        std::string error;
        if (!AppendGeometry(panel_, c.argument, &error))
          Fail(c.line, "cannot write the geometry to " + c.argument + ": " + error);
        break;
      }
      case ScriptCommand::Kind::Grab: {
        std::string reason;
        if (!SavePicture(panel_, c.argument, &reason))
          Fail(c.line, "cannot save the picture of the window to " + c.argument +
                           (reason.empty() ? "" : ": " + reason));
        break;
      }
      case ScriptCommand::Kind::GrabConsole: {
        // Set beforehand for the case without a console, where the null test skips Grab and this
        // text is what gets reported.
        std::string reason = "the console is not open";
        if (!console_ || !console_->Grab(c.argument, &reason))
          Fail(c.line, "cannot save the picture of the console to " + c.argument +
                           (reason.empty() ? "" : ": " + reason));
        break;
      }
      case ScriptCommand::Kind::Close:
        Close();
        break;
    }
  }

  // The window as a PNG, made in memory and written in place of the file's old content; false,
  // with the system's reason when there is one, when it cannot be.
  static bool SavePicture(QWidget& window, const std::string& path, std::string* reason) {
    // Stays empty when the buffer cannot be opened or the encoding fails; the caller then leaves
    // the reason out.
    reason->clear();
    QByteArray png;
    QBuffer buffer(&png);
    // The picture is encoded before the file is touched, so a failed encoding leaves the old
    // content as it was.
    if (!buffer.open(QIODevice::WriteOnly) || !window.grab().save(&buffer, "PNG")) return false;
    try {
      ReplaceFileWith(path, std::string_view(png.constData(), static_cast<size_t>(png.size())));
    } catch (const RuntimeError& e) {
      *reason = e.detail().empty() ? ErrorName(e.code()) : e.detail();
      return false;
    }
    return true;
  }

  void Close() {
    // Set before the panel closes, so that yields made by the unload handler give no further
    // commands.
    closed_ = true;
    panel_.close();  // the unload handler runs and ends the process
  }

  // Something the operator could not do on the window as it stood; the script goes on.
  void Note(int line, const std::string& message) const {
    std::fprintf(stderr, "girdlemark: %sline %d: %s\n", where_.c_str(), line, message.c_str());
  }
  // A command that could not be carried out: reported, and the exit status becomes 1.
  void Fail(int line, const std::string& message) const {
    Note(line, message);
    NoteFailure();
  }

  MarkingPanel& panel_;
  // May be null; GrabConsole tests for it before use.
  ConsoleProcess* console_;
  const std::string where_;  // "FILE: " of the reports, or nothing
  // Points into the steps passed to Run, which must outlive it, and is null between steps.
  const std::vector<ScriptYield>* pending_ = nullptr;
  size_t next_ = 0;
  uint64_t base_ = 0;
  const std::vector<ScriptYield>* delays_ = nullptr;
  size_t next_delay_ = 0;
  uint64_t delay_base_ = 0;
  bool closed_ = false;
};

}  // namespace

void RunScript(MarkingPanel& panel, const std::vector<ScriptStep>& steps,
               const std::string& script_name, ConsoleProcess* console) {
  // The Runner lives for this one call, so the script has run to its end or been broken off when
  // RunScript returns.
  Runner(panel, script_name, console).Run(steps);
}

}  // namespace gm
