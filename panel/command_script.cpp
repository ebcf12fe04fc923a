// Reading and checking scripts of operator input.
#include "panel/command_script.h"

#include <sstream>

namespace gm {

namespace {

constexpr const char* kStopButtonName = "StopButton";

// Strips carriage returns along with blanks and tabs; a string of nothing else comes back empty.
std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// Splits off the first word: returns it and leaves the rest (without the one blank) in `rest`.
std::string FirstWord(const std::string& s, std::string* rest) {
  // Only a blank separates words, and only one is dropped: "type Text1  ab" ends with the text "
  // ab", while "type  Text1 ab" yields an empty control name and so an error.
  size_t space = s.find(' ');
  if (space == std::string::npos) {
    rest->clear();
    return s;
  }
  *rest = s.substr(space + 1);
  // `s` is read again after `rest` was written, so the two must not be the same string.
  return s.substr(0, space);
}

bool TakesClick(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::Label;
}
// Shared by focus and type, since typing moves the focus first. A label can be clicked but not
// focused.
bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::TextBox;
}

// One command (not an @yield line); an empty result is the error text.
std::string ParseCommand(const std::string& text, int line, ScriptCommand* command) {
  std::string rest;
  const std::string word = FirstWord(text, &rest);
  command->line = line;
  // Resolves a name and checks its kind against what the command word accepts. The control is
  // stored only once both checks pass; otherwise the returned text says which one failed.
  auto control = [&](const std::string& name, bool (*fits)(ControlKind),
                     const char* what) -> std::string {
    if (name.empty()) return word + " needs a control name";
    ControlId id = ControlByName(name);
    if (id == ControlId::None) return "unknown control '" + name + "'";
    if (!fits(DesignOf(id).kind)) return word + " needs " + what + ", not '" + name + "'";
    command->control = id;
    return {};
  };
  if (word == "click") {
    command->kind = ScriptCommand::Kind::Click;
    // The console's three buttons are matched before the panel lookup and get kinds of their own,
    // so `control` stays None for them.
    if (Trim(rest) == kStopButtonName) {
      command->kind = ScriptCommand::Kind::ClickStop;
      return {};
    }
    if (Trim(rest) == "FrameButton") {
      command->kind = ScriptCommand::Kind::ClickFrame;
      return {};
    }
    if (Trim(rest) == "ResumeButton") {
      command->kind = ScriptCommand::Kind::ClickResume;
      return {};
    }
    return control(Trim(rest), TakesClick, "a button or label");
  }
  if (word == "focus") {
    command->kind = ScriptCommand::Kind::Focus;
    return control(Trim(rest), TakesFocus, "a button or text box");
  }
  if (word == "type") {
    command->kind = ScriptCommand::Kind::Type;
    std::string typed;
    // `rest` goes in untrimmed, so blanks before, within and after the typed text survive.
    std::string name = FirstWord(rest, &typed);
    if (std::string error = control(name, TakesFocus, "a button or text box"); !error.empty())
      return error;
    if (typed.empty()) return "type needs a text after the control name";
    command->argument = typed;
    return {};
  }
  if (word == "key") {
    command->kind = ScriptCommand::Kind::Key;
    // A single blank is a key of its own only by its name, Space.
    std::string key = rest == " " ? rest : Trim(rest);
    if (!IsKeyName(key))
      return "unknown key '" + rest + "' (one character, Esc, Space, Enter, Tab)";
    command->argument = key;
    return {};
  }
  // These four differ only in kind: each takes the whole trimmed remainder as its file name, inner
  // blanks included.
  if (word == "snapshot" || word == "grab" || word == "grab-console" || word == "geometry") {
    command->kind = word == "snapshot"       ? ScriptCommand::Kind::Snapshot
                    : word == "grab"         ? ScriptCommand::Kind::Grab
                    : word == "grab-console" ? ScriptCommand::Kind::GrabConsole
                                             : ScriptCommand::Kind::Geometry;
    command->argument = Trim(rest);
    if (command->argument.empty()) return word + " needs a file name";
    return {};
  }
  if (word == "close") {
    command->kind = ScriptCommand::Kind::Close;
    if (!Trim(rest).empty()) return "close takes nothing after it";
    return {};
  }
  return "unknown command '" + word + "'";
}

bool ParseYieldNumber(const std::string& s, uint64_t* n) {
  // Twelve digits at most keep the value far inside 64 bits, so stoull can't throw for range; the
  // digit loop rules out signs and blanks.
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *n = std::stoull(s);
  return *n > 0;
}

}  // namespace

int ConsoleLine(const std::vector<ScriptStep>& steps) {
  auto needs = [](const ScriptCommand& c) { return c.kind == ScriptCommand::Kind::GrabConsole; };
  // 0 can stand for "none" because script lines count from 1. `take` keeps the smallest line, and
  // at_delays needs no look since ParseScript admits only STOP and keys there.
  int first = 0;
  auto take = [&](const ScriptCommand& c) {
    if (needs(c) && (first == 0 || c.line < first)) first = c.line;
  };
  for (const ScriptStep& step : steps) {
    take(step.command);
    for (const ScriptYield& at : step.at_yields) take(at.command);
  }
  return first;
}

bool IsKeyName(const std::string& name) {
  // Without the unsigned cast, a byte above 127 could compare as negative and be refused. Control
  // characters and DEL are not keys.
  if (name.size() == 1) return static_cast<unsigned char>(name[0]) >= 32 && name[0] != 127;
  return name == "Esc" || name == "Space" || name == "Enter" || name == "Tab";
}

ParsedScript ParseScript(const std::string& text) {
  ParsedScript script;
  std::istringstream in(text);
  int line_number = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Counted before any line is skipped, so error messages give the line as an editor shows it.
    ++line_number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trim(raw);
    // Past this check the line holds a visible character, which the search for the start of `body`
    // relies on.
    if (line.empty() || line[0] == '#') continue;
    // Commands keep the text after their words as written (the text of "type" may have blanks).
    const std::string body = raw.substr(raw.find_first_not_of(" \t"));
    // Drops the steps already read, so a caller never gets half a script beside an error. Parsing
    // ends at the first one.
    auto fail = [&](const std::string& message) {
      script.steps.clear();
      script.error = "line " + std::to_string(line_number) + ": " + message;
    };
    const bool at_yield = body.rfind("@yield", 0) == 0;
    if (at_yield || body.rfind("@delay", 0) == 0) {
      const std::string form = at_yield ? "@yield" : "@delay";
      std::string rest;
      // For "@yield 3 key Esc" this drops "@yield"; the next split gives "3" as the number and
      // "key Esc" as the command.
      FirstWord(body, &rest);
      std::string command_text;
      std::string number = FirstWord(rest, &command_text);
      ScriptYield at;
      if (!ParseYieldNumber(number, &at.yield_number)) {
        fail(form + (at_yield ? " needs a yield number" : " needs a Delay number") +
             " from 1 on, not '" + number + "'");
        return script;
      }
      if (script.steps.empty()) {
        fail(form + " must follow a command");
        return script;
      }
      // Yields and Delays are counted apart, so "@delay 2" may follow "@yield 5". Within one list
      // equal numbers are allowed and keep their script order.
      std::vector<ScriptYield>& list =
          at_yield ? script.steps.back().at_yields : script.steps.back().at_delays;
      if (!list.empty() && at.yield_number < list.back().yield_number) {
        fail(form + " numbers after one command must not decrease");
        return script;
      }
      // An @ line can't carry another one.
      if (command_text.empty() || command_text[0] == '@') {
        fail(form + " needs a command after its number");
        return script;
      }
      if (std::string error = ParseCommand(command_text, line_number, &at.command);
          !error.empty()) {
        fail(error);
        return script;
      }
      // Inside a Delay only STOP and a key may come: nothing else can be done in the middle of a
      // step, and a key typed then waits in the window's input.
      if (!at_yield && at.command.kind != ScriptCommand::Kind::ClickStop &&
          at.command.kind != ScriptCommand::Kind::Key) {
        fail("@delay takes only 'click StopButton' or 'key K'");
        return script;
      }
      list.push_back(at);
      continue;
    }
    ScriptStep step;
    if (std::string error = ParseCommand(body, line_number, &step.command); !error.empty()) {
      fail(error);
      return script;
    }
    // From here on, @ lines attach to this step and their numbering starts over.
    script.steps.push_back(step);
  }
  // A script of only comments and blank lines ends here with no steps and no error.
  return script;
}

}  // namespace gm
