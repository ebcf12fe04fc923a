// Decoding a machine trace: the latch protocol read back into steps and output changes, then
// grouped the way the routines pace them.
//
// Steps. Every latch pass puts the motor byte (height pattern low, focus pattern high) on the
// data register between control codes 11 and 15 (2 and 6 in the panel's variant) and the output
// byte (spindle pattern low, machine outputs high) after them; a pattern one place further in
// the half-step cycle is one step. Each byte is read where the latches take it, at the strobe. A
// pattern outside the cycle (0 while the tables are empty) leaves the axis undriven.
//
// Grouping. A stretch without yields is shown as moves, one per run of steps of one axis in one
// direction (park, jogs, positioning, the return). Where the routines yield, the steps are shown
// as segments: a segment starts with the lead axis's step (the first of the steps just before its
// first yield that are all of different axes), goes on while each stretch between two yields
// holds a step of that axis, and ends with the yield of the first stretch that holds none (the
// record's yield after the corrections). A segment that an event cuts short (a stop turns the
// laser off) is followed by its corrections: the steps up to the next yield, none of the lead. A
// change of the outputs, of a switch reading, a write outside the protocol or any other trace line
// is shown as an event between them.
#include "ports/trace_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "station/latch_protocol.h"
#include "station/output_byte.h"

namespace gm {

namespace {

const char* const kAxisNames[3] = {"rot", "height", "focus"};

int PhaseOfPattern(int32_t pattern) {
  for (int i = 0; i < 8; ++i)
    if (kHalfStepPatterns[i] == pattern) return i;
  return -1;
}

struct Step {
  int axis;  // 0 rotation, 1 height, 2 focus
  int sign;  // +1 or -1, as the step counter of an axis that is not inverted counts
  int64_t passes_before;
};

// Port reads by what was read and its result, in the order of first reading.
using ReadTally = std::vector<std::pair<std::string, int64_t>>;

void AddReads(ReadTally* to, const ReadTally& from) {
  for (const auto& read : from) {
    auto it = std::find_if(to->begin(), to->end(),
                           [&read](const auto& e) { return e.first == read.first; });
    if (it == to->end())
      to->push_back(read);
    else
      it->second += read.second;
  }
}

std::string ReadsText(const ReadTally& reads) {
  std::string text;
  for (const auto& [what, n] : reads) text += " | " + what + " x" + std::to_string(n);
  return text;
}

// The steps of a group per axis and direction.
struct AxisTally {
  std::array<int64_t, 3> up{}, down{};
  void Add(const Step& s) { (s.sign > 0 ? up : down)[s.axis] += 1; }
};

std::string Signed(int64_t n) {
  return (n > 0 ? "+" : "") + std::to_string(n);
}

std::string TallyText(const AxisTally& t) {
  std::string text;
  for (int a = 0; a < 3; ++a) {
    if (a) text += ' ';
    text += kAxisNames[a];
    text += ' ';
    text += Signed(t.up[a] - t.down[a]);
    if (t.up[a] && t.down[a])
      text += " (+" + std::to_string(t.up[a]) + " -" + std::to_string(t.down[a]) + ")";
  }
  return text;
}

class Decoder {
 public:
  explicit Decoder(const std::vector<std::string>& lines) : lines_(lines) { FindPorts(); }

  std::string Run() {
    out_ << "# girdlemark-path decode-trace: the motion of a machine trace\n"
            "# steps: half-steps, signed as the step counter of an axis that is not inverted\n"
            "#   counts them; at: where the axes stand, in half-steps from the trace's start\n"
            "# passes: passes of the delay loop; laser: the level of bit 6 (LaserInverted\n"
            "#   sets which level fires); vacuum and lights: on while their bit is 0\n";
    for (const std::string& line : lines_) Take(line);
    EndRawWrites();
    Flush();
    return out_.str();
  }

 private:
  // The data register is the lowest port written whose control register (2 above) is written
  // too; without such a pair (no port file) no port but 769 carries the latch protocol.
  void FindPorts() {
    std::set<int32_t> ports;
    for (const std::string& line : lines_) {
      std::istringstream in(line);
      std::string word;
      int32_t port;
      if (in >> word >> port && word == "out") ports.insert(port);
    }
    for (int32_t port : ports)
      if (ports.count(port + kControlRegister)) {
        latches_.Attach(port);
        return;
      }
  }

  void Take(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    int32_t port = 0, value = 0;
    std::string equals;
    if (word == "delay" && in >> value) {
      EndRawWrites();
      unit_passes_ += value < 0 ? 0 : int64_t{value} * 1000 + 1;
      return;
    }
    if (word == "yield" && in.peek() == EOF) {
      EndRawWrites();
      Yield();
      return;
    }
    std::string edge, name;
    if (word == "operation" && in >> edge >> name && (edge == "start" || edge == "end") &&
        (in >> std::ws).peek() == EOF) {
      EndRawWrites();
      OperationEdge(name, edge == "start");
      return;
    }
    if (word == "out" && in >> port >> value) {
      Out(port, value, line);
      return;
    }
    if (word == "outpor" && in >> port >> value) {
      EndRawWrites();
      OutputByte(value);
      return;
    }
    if (word == "outw" && in >> port >> value) {
      EndRawWrites();
      OutputByte((value >> 8) & 255);
      return;
    }
    if ((word == "inpb" || word == "input_byte") && in >> port >> equals >> value &&
        equals == "=") {
      EndRawWrites();
      Read(word + " " + std::to_string(port), value);
      return;
    }
    EndRawWrites();
    Event(line);
  }

  // The pass's bytes are read where the station's latches take them (latch_protocol.h); the
  // control codes must follow a pass's order, any other is a write outside the protocol.
  void Out(int32_t port, int32_t value, const std::string& line) {
    const bool attached = latches_.base() >= 0;
    if (attached && latches_.IsControl(port)) {
      const LatchClock clock = latches_.Write(port, value);
      const bool repeat = value == last_control_;
      last_control_ = value;
      if (repeat) return;
      const ControlRole role = RoleOfControl(value);
      if (role == ControlRole::Opens) {
        stage_ = stage_ == Stage::AfterStrobe ? Stage::Outputs : Stage::Motors;
      } else if (role == ControlRole::StrobesMotor && stage_ == Stage::Motors) {
        stage_ = Stage::AfterStrobe;
        if (clock.motor_takes) MotorByte(clock.byte);
      } else if (role == ControlRole::Releases && stage_ == Stage::Outputs) {
        stage_ = Stage::Idle;
        if (clock.output_takes && clock.byte >= 0) OutputByte(clock.byte);
      } else {
        stage_ = Stage::Idle;
        RawWrite(line);
      }
      return;
    }
    if (attached && latches_.IsData(port)) {
      latches_.Write(port, value);
      if (stage_ == Stage::Motors || stage_ == Stage::Outputs) {
        EndRawWrites();
        return;
      }
    }
    RawWrite(line);
  }

  void MotorByte(int32_t value) {
    if (value < 0) return;  // the data lines never written: nothing known
    Pattern(1, value & 15);
    Pattern(2, (value >> 4) & 15);
  }

  void OutputByte(int32_t value) {
    Pattern(0, value & kCoilBits);
    const int32_t outputs = value & ~kCoilBits & 255;
    if (outputs == outputs_) return;
    std::string text;
    auto say = [&](int32_t bit, const char* name, const char* one, const char* zero) {
      if (outputs_ >= 0 && (outputs & bit) == (outputs_ & bit)) return;
      if (!text.empty()) text += ", ";
      text += std::string(name) + " " + ((outputs & bit) ? one : zero);
    };
    say(kLaserBit, "laser", "1", "0");
    say(kVacuumBit, "vacuum", "off", "on");
    say(kLightsBit, "lights", "off", "on");
    say(kCameraViewBit, "camera view", "1", "0");
    outputs_ = outputs;
    Event(text);
  }

  void Pattern(int axis, int32_t pattern) {
    const int phase = PhaseOfPattern(pattern);
    int& was = phase_[axis];
    if (phase == was) return;
    const int before = was;
    was = phase;
    if (before < 0 || phase < 0) {
      Event(std::string(kAxisNames[axis]) +
            (phase < 0 ? " coils undriven" : " coils driven at phase " + std::to_string(phase)));
      return;
    }
    const int forward = (phase - before + 8) % 8;
    if (forward != 1 && forward != 7) {
      Event(std::string(kAxisNames[axis]) + " phase jumps from " + std::to_string(before) + " to " +
            std::to_string(phase));
      return;
    }
    // The phase moves with the counter on rotation and focus, against it on height.
    int sign = forward == 1 ? 1 : -1;
    if (axis == 1) sign = -sign;
    unit_.push_back({axis, sign, unit_passes_});
    unit_passes_ = 0;
  }

  void Read(const std::string& what, int32_t value) {
    AddReads(&unit_reads_, {{what + " = " + std::to_string(value), 1}});
  }

  void RawWrite(const std::string& line) {
    if (raw_.empty()) raw_ = "writes outside a latch pass:";
    std::istringstream in(line);
    std::string word, port, value;
    in >> word >> port >> value;
    raw_ += " " + port + "=" + value;
  }

  void EndRawWrites() {
    if (raw_.empty()) return;
    std::string text;
    text.swap(raw_);
    Event(text);
  }

  // --- grouping ---

  struct Segment {
    bool open = false;
    int lead = -1;  // -1: yields without steps
    AxisTally tally;
    int64_t yields = 0, passes = 0;
    ReadTally reads;
  };

  void AddToSegment(std::vector<Step>::const_iterator from, std::vector<Step>::const_iterator to) {
    for (auto s = from; s != to; ++s) {
      segment_.tally.Add(*s);
      segment_.passes += s->passes_before;
      Advance(*s);
    }
  }

  void Yield() {
    // The stretch after an event cut a segment short (a stop: the laser off) that holds no step
    // of its lead axis: the other axes' corrections and the record's yield.
    const int cut_lead = cut_lead_;
    cut_lead_ = -1;
    if (!segment_.open && cut_lead >= 0 && !unit_.empty() &&
        std::none_of(unit_.begin(), unit_.end(),
                     [&](const Step& s) { return s.axis == cut_lead; })) {
      Corrections();
      return;
    }
    if (segment_.open) {
      const bool empty_run = segment_.lead < 0;
      const bool leads = std::any_of(unit_.begin(), unit_.end(),
                                     [&](const Step& s) { return s.axis == segment_.lead; });
      std::set<int> axes;
      for (const Step& s : unit_) axes.insert(s.axis);
      const bool paced = axes.size() == unit_.size();
      if ((empty_run && !unit_.empty()) || (leads && !paced)) {
        // Steps the segment's pace cannot have made: a new operation started meanwhile.
        CloseSegment();
      } else {
        AddToSegment(unit_.begin(), unit_.end());
        TakeUnitRest();
        ++segment_.yields;
        unit_.clear();
        if (!empty_run && !leads) CloseSegment();
        return;
      }
    }
    // The first yield of a segment: its lead step starts the steps of different axes before it.
    size_t first = unit_.size();
    std::set<int> axes;
    while (first > 0 && axes.size() < 3 && !axes.count(unit_[first - 1].axis))
      axes.insert(unit_[--first].axis);
    FreeSteps(unit_.begin(), unit_.begin() + static_cast<long>(first));
    FlushMoves();
    segment_ = Segment{};
    segment_.open = true;
    segment_.lead = first < unit_.size() ? unit_[first].axis : -1;
    AddToSegment(unit_.begin() + static_cast<long>(first), unit_.end());
    TakeUnitRest();
    segment_.yields = 1;
    unit_.clear();
  }

  void Corrections() {
    AxisTally tally;
    int64_t passes = pending_passes_ + unit_passes_;
    for (const Step& s : unit_) {
      tally.Add(s);
      passes += s.passes_before;
      Advance(s);
    }
    AddReads(&pending_reads_, unit_reads_);
    out_ << "corrections";
    for (int a = 0; a < 3; ++a)
      if (tally.up[a] || tally.down[a])
        out_ << ' ' << kAxisNames[a] << ' ' << Signed(tally.up[a] - tally.down[a]);
    out_ << " | yields 1 | passes " << passes << ReadsText(pending_reads_) << " | at " << AtText()
         << '\n';
    unit_.clear();
    unit_passes_ = pending_passes_ = 0;
    unit_reads_.clear();
    pending_reads_.clear();
  }

  void TakeUnitRest() {
    segment_.passes += unit_passes_;
    AddReads(&segment_.reads, unit_reads_);
    unit_passes_ = 0;
    unit_reads_.clear();
  }

  void CloseSegment() {
    if (!segment_.open) return;
    std::string head = segment_.lead < 0
                           ? "yields"
                           : std::string("segment lead ") + kAxisNames[segment_.lead] + ": " +
                                 TallyText(segment_.tally) + " | yields";
    out_ << head << ' ' << segment_.yields << " | passes " << segment_.passes
         << ReadsText(segment_.reads);
    out_ << " | at " << AtText() << '\n';
    segment_ = Segment{};
  }

  // A move: steps of one axis in one direction, or of axes stepping by turns one step each (a
  // back-off), none of them turning back.
  struct Move {
    AxisTally tally;
    int axis = -1, sign = 0;  // the last step's
    int64_t run = 0;          // steps of the last run
    bool by_turns = true;     // every run so far one step long
    int64_t passes = 0;

    bool Continues(const Step& s) const {
      if (axis < 0 || (s.axis == axis && s.sign == sign)) return true;
      if (!by_turns || run != 1) return false;
      return (s.sign > 0 ? tally.down : tally.up)[s.axis] == 0;
    }
    void Add(const Step& s) {
      if (axis >= 0 && (s.axis != axis || s.sign != sign)) {
        by_turns = by_turns && run == 1;
        run = 0;
      }
      axis = s.axis;
      sign = s.sign;
      ++run;
      tally.Add(s);
    }
  };

  void FreeSteps(std::vector<Step>::const_iterator from, std::vector<Step>::const_iterator to) {
    for (auto s = from; s != to; ++s) {
      if (!move_.Continues(*s)) FlushMoves();
      if (move_.axis < 0) {
        move_.passes += pending_passes_;
        pending_passes_ = 0;
      }
      move_.passes += s->passes_before;
      move_.Add(*s);
      Advance(*s);
    }
  }

  void FlushMoves() {
    if (move_.axis < 0) return;
    out_ << "move";
    for (int a = 0; a < 3; ++a) {
      const int64_t up = move_.tally.up[a], down = move_.tally.down[a];
      if (up || down) out_ << ' ' << kAxisNames[a] << ' ' << Signed(up - down);
    }
    out_ << " | passes " << move_.passes << ReadsText(pending_reads_) << " | at " << AtText()
         << '\n';
    move_ = Move{};
    pending_reads_.clear();
  }

  // Everything taken so far shown, before an event or at the end.
  void Flush() {
    // Steps after a segment's last yield are no part of it: nothing paced them.
    CloseSegment();
    FreeSteps(unit_.begin(), unit_.end());
    unit_.clear();
    AddReads(&pending_reads_, unit_reads_);
    unit_reads_.clear();
    if (move_.axis >= 0) {
      move_.passes += unit_passes_;
      unit_passes_ = 0;
    }
    FlushMoves();
    pending_passes_ += unit_passes_;
    unit_passes_ = 0;
    if (pending_passes_ || !pending_reads_.empty()) {
      out_ << "wait | passes " << pending_passes_ << ReadsText(pending_reads_) << '\n';
      pending_passes_ = 0;
      pending_reads_.clear();
    }
  }

  // An operator's operation begins or ends: what came before is shown whole, so that every move
  // and segment after it until its end is the operation's. Unlike an event, it cuts no segment
  // short: one still open is closed at the flush.
  void OperationEdge(const std::string& name, bool start) {
    Flush();
    out_ << "operation " << name << (start ? " begins" : " ends") << " | at " << AtText() << '\n';
  }

  void Event(const std::string& text) {
    if (segment_.open && segment_.lead >= 0) cut_lead_ = segment_.lead;
    Flush();
    out_ << text << " | at " << AtText() << '\n';
  }

  void Advance(const Step& s) { shown_[s.axis] += s.sign; }

  std::string AtText() const {
    return std::to_string(shown_[0]) + " " + std::to_string(shown_[1]) + " " +
           std::to_string(shown_[2]);
  }

  enum class Stage { Idle, Motors, AfterStrobe, Outputs };

  const std::vector<std::string>& lines_;
  std::ostringstream out_;
  LatchDecoder latches_{-1};
  int32_t last_control_ = -1;
  Stage stage_ = Stage::Idle;
  std::array<int, 3> phase_{-1, -1, -1};
  int32_t outputs_ = -1;
  std::string raw_;

  std::vector<Step> unit_;  // steps since the last yield or event, not yet grouped
  int64_t unit_passes_ = 0;
  ReadTally unit_reads_;
  int64_t pending_passes_ = 0;  // before any step, after the last line
  ReadTally pending_reads_;     // of the move being made, or before any step
  Segment segment_;
  int cut_lead_ = -1;  // the lead axis of a segment an event cut short, until the next yield
  Move move_;
  std::array<int64_t, 3> shown_{};  // where the axes stand after the steps shown so far
};

}  // namespace

std::string DecodeTrace(std::istream& trace) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return Decoder(lines).Run();
}

}  // namespace gm
