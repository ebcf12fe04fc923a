// girdlemark-bridge: one station's panel on the shop's MQTT broker. Beside the panel, in a
// process of its own, it reads the status block (as the console does) and journal.csv, and
// publishes under girdlemark/v1/STATION/: `online` (retained; the last will says `offline`),
// `state` (retained JSON), `event` and `journal` (QoS 1). It takes one thing from the network:
// any message on `command/stop` is a STOP through the status block. It never writes a port.
#include <mosquitto.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/bridge/journal_feed.h"
#include "app/bridge/station_state.h"
#include "app/mqtt/broker_link.h"
#include "files/paths.h"

namespace {

// The usage line and one line per option (the broker's options follow, from broker_link); the
// topics and the reference are girdlemark-bridge(1).
const char kHelp[] =
    "Usage: girdlemark-bridge [--home DIR] [--broker HOST[:PORT]] [--station NAME] [OPTIONS]\n"
    "One station's state, events and run journal on the shop's MQTT broker; STOP from it.\n"
    "\n"
    "  --home DIR              the program folder (default: the current folder)\n"
    "  --drive-c DIR           where c:\\ lies (default DIR/drive_c)\n"
    "  --journal FILE          the run journal (default DIR/journal.csv)\n"
    "  --station NAME          the station's name in the topics (default: the host name)\n"
    "  --keepalive S           seconds between the client's signs of life (default 5)\n"
    "  --rate HZ               the state at most this often (default 5)\n"
    "  -h, --help              this text\n";

// Limit on journal rows published but not yet confirmed; Look stops handing out rows there until
// OnPublished frees a place.
constexpr size_t kMaxInflight = 200;
// Events pile up here while the broker is away; at the limit the oldest gives way to the newest.
constexpr size_t kMaxQueuedEvents = 10000;
constexpr size_t kStopPreview = 48;

// A signal handler may safely do little more than set a flag of this type; Run tests it on each
// turn of its loop and does the actual closing down.
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) {
  g_quit = 1;
}

// An empty drive_c or journal is replaced later by a path under home, and an empty station by the
// host name at the end of Parse.
struct Options {
  std::string home = ".";
  std::string drive_c, journal, station;
  double rate_hz = 5;
  gm::BrokerOptions broker;
};

void Log(const std::string& text) {
  std::fprintf(stderr, "girdlemark-bridge: %s\n", text.c_str());
  std::fflush(stderr);
}

bool ValidStation(const std::string& s) {
  // The shop's own users and topics are not stations.
  if (s.empty() || s.size() > 64 || s == "shop" || s == "recorder" || s == "supervisor")
    return false;
  // The characters let through leave out '/', '+' and '#', which would split the topic or act as
  // wildcards. The cast matters because isalnum is undefined for negative char values.
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return false;
  return true;
}

bool Parse(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      std::fputs(gm::kBrokerOptionsHelp, stdout);
      std::fputs("\nThe topics and the rest: see girdlemark-bridge(1).\n", stdout);
      std::exit(0);
    }
    // A true result means that the option was one of the broker's, even when its value was bad, so
    // the error text has to be looked at separately.
    if (gm::TakeBrokerOption(argc, argv, &i, &o->broker, error)) {
      if (!error->empty()) return false;
      continue;
    }
    if (i + 1 >= argc) {
      *error = a == "--home" || a == "--station" || a == "--keepalive" || a == "--rate" ||
                       a == "--drive-c" || a == "--journal"
                   ? a + " needs a value"
                   : "unknown option '" + a + "'";
      return false;
    }
    // The value is taken before the option's name is checked, so an unknown option followed by
    // another argument is reported in the last branch, and one at the end of the line in the check
    // above.
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--home") {
      o->home = v;
    } else if (a == "--drive-c") {
      o->drive_c = v;
    } else if (a == "--journal") {
      o->journal = v;
    } else if (a == "--station") {
      o->station = v;
    } else if (a == "--keepalive") {
      const long s = std::strtol(v.c_str(), &end, 10);
      // Trailing text such as "10s" leaves *end non-zero; an empty value parses as 0 and fails the
      // lower limit.
      if (*end || s < 5 || s > 65535) {
        *error = "--keepalive takes whole seconds from 5 to 65535, not '" + v + "'";
        return false;
      }
      o->broker.keepalive_s = static_cast<int>(s);
    } else if (a == "--rate") {
      const double r = std::strtod(v.c_str(), &end);
      // Written as !(r > 0) so that "nan", which strtod accepts, is refused too: every comparison
      // with NaN is false.
      if (*end || !(r > 0) || r > 1000) {
        *error = "--rate takes a rate above 0 and up to 1000 Hz, not '" + v + "'";
        return false;
      }
      o->rate_hz = r;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  if (o->station.empty()) {
    // The zeroed buffer and the length one short of it keep the name terminated even if it is cut.
    // The host name then has to pass the same check as a name given by hand.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    o->station = host;
  }
  if (!ValidStation(o->station)) {
    *error = "the station's name '" + o->station +
             "' must be 1 to 64 letters, digits, '-', '_' or '.' (it is a topic level), and not "
             "shop, recorder or supervisor";
    return false;
  }
  return true;
}

std::string Json(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// What a message on command/stop was, for the log: its size and its first bytes, with every
// byte that is not plain text as \xNN.
std::string DescribePayload(const void* data, int size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::string text;
  bool binary = false;
  for (int i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    // Tested before the preview limit, so a control byte far behind the first 48 still makes the
    // message "binary".
    if (c < 0x20 || c >= 0x7f) binary = true;
    if (static_cast<size_t>(i) >= kStopPreview) continue;
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  std::string kind = size == 0 ? "empty" : binary ? "binary" : "text";
  if (size > 1024) kind = "oversized " + kind;
  return kind + ", " + std::to_string(size) + " bytes" +
         (size ? ": '" + text + (static_cast<size_t>(size) > kStopPreview ? "...'" : "'") : "");
}

// Joins the journal, the panel's state and the MQTT client. Run drives the client with
// mosquitto_loop, so the callbacks run on the same thread as Look and the members need no lock.
// Start must succeed before Run, since Run uses m_ unchecked.
class Bridge {
 public:
  explicit Bridge(const Options& o)
      : o_(o),
        base_(std::string(gm::kTopicRoot) + o.station + "/"),
        feed_(o.journal.empty() ? o.home + "/journal.csv" : o.journal),
        started_ms_(gm::UnixMsNow()) {}
  ~Bridge() {
    if (m_) mosquitto_destroy(m_);
  }

  bool Start(std::string* error) {
    // The `this` given here comes back as `self` in the callbacks below, so the Bridge must stay
    // at its address while the client lives.
    m_ = gm::NewBrokerClient(o_.broker, "girdlemark-bridge-" + o_.station, true, this, error);
    if (!m_) return false;
    const std::string will = base_ + "online";
    // The will travels in the connect request, so it has to be set before mosquitto_connect_async.
    // It is retained on the same topic as "online" and replaces that word when the connection
    // breaks.
    mosquitto_will_set(m_, will.c_str(), 7, "offline", 1, true);
    mosquitto_connect_callback_set(
        m_, [](mosquitto*, void* self, int rc) { static_cast<Bridge*>(self)->OnConnect(rc); });
    mosquitto_disconnect_callback_set(
        m_, [](mosquitto*, void* self, int rc) { static_cast<Bridge*>(self)->OnDisconnect(rc); });
    mosquitto_publish_callback_set(
        m_, [](mosquitto*, void* self, int mid) { static_cast<Bridge*>(self)->OnPublished(mid); });
    mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
      static_cast<Bridge*>(self)->OnMessage(msg);
    });
    std::string problem;
    // Comes before the connecting, because OnConnect starts the sending again from the
    // acknowledged id read here.
    feed_.LoadAcked(&problem);
    if (!problem.empty()) Log(problem);
    QueueEvent("bridge_started", "station " + o_.station);
    const int rc =
        mosquitto_connect_async(m_, o_.broker.host.c_str(), o_.broker.port, o_.broker.keepalive_s);
    // Not a failure of Start: the bridge may come up before the broker, and Run keeps trying.
    if (rc != MOSQ_ERR_SUCCESS)
      Log(std::string("cannot reach the broker yet: ") + mosquitto_strerror(rc));
    return true;
  }

  int Run() {
    auto next_retry = std::chrono::steady_clock::now();
    while (!g_quit) {
      // Waits up to 20 ms for network traffic, which sets the pace of Look while the connection is
      // up.
      const int rc = mosquitto_loop(m_, 20, 1);
      const auto now = std::chrono::steady_clock::now();
      if (rc != MOSQ_ERR_SUCCESS && now >= next_retry) {
        // Covers a loop error for which no disconnect callback came; after a callback connected_
        // is already false and nothing is logged twice.
        if (connected_) OnDisconnect(rc);
        // At most one attempt every 250 ms, about four a second, while Look goes on watching the
        // panel and the journal in between.
        next_retry = now + std::chrono::milliseconds(250);
        mosquitto_reconnect_async(m_);
      }
      Look(now);
    }
    if (connected_) {
      const std::string topic = base_ + "online";
      int mid = 0;
      // After an orderly disconnect the broker does not send the will, so "offline" is published
      // by hand.
      mosquitto_publish(m_, &mid, topic.c_str(), 7, "offline", 1, true);
      // Gives the message at most 20 turns of up to 10 ms, about 200 ms, so that a stuck
      // connection cannot hold up the exit.
      for (int i = 0; i < 20 && mosquitto_want_write(m_); ++i) mosquitto_loop(m_, 10, 1);
      mosquitto_disconnect(m_);
      mosquitto_loop(m_, 10, 1);
    }
    return 0;
  }

 private:
  void OnConnect(int rc) {
    if (rc != 0) {
      Log(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
      return;
    }
    connected_ = true;
    Log("connected to " + o_.broker.host + ":" + std::to_string(o_.broker.port));
    const std::string online = base_ + "online";
    // Retained, so it replaces the "offline" that the will or an earlier exit left on the topic.
    mosquitto_publish(m_, nullptr, online.c_str(), 6, "online", 1, true);
    const std::string stop = base_ + "command/stop";
    // Subscribed at each connect, so STOP works again after an outage without relying on the
    // broker to remember the subscription.
    mosquitto_subscribe(m_, nullptr, stop.c_str(), 1);
    // Rows still unconfirmed on the old connection are forgotten here and handed out again after
    // RestartFromAcked. The two belong together: old entries left in the map would use up places
    // in the window.
    inflight_.clear();
    feed_.RestartFromAcked();
    // The broker may hold an old retained state, so the next Look publishes even if nothing has
    // changed since.
    force_state_ = true;
  }
  void OnDisconnect(int rc) {
    if (!connected_) return;
    connected_ = false;
    inflight_.clear();
    Log(std::string("lost the broker: ") + (rc ? mosquitto_strerror(rc) : "disconnected"));
  }
  void OnPublished(int mid) {
    // With QoS 1 this callback means that the broker has confirmed the message. Only journal rows
    // are entered in inflight_, so the ids of events, states and "online" are not found and end
    // here.
    const auto it = inflight_.find(mid);
    if (it == inflight_.end()) return;
    std::string problem;
    feed_.Acknowledged(it->second, &problem);
    if (!problem.empty() && problem != last_ack_problem_) Log(problem);
    last_ack_problem_ = problem;
    inflight_.erase(it);
  }
  void OnMessage(const mosquitto_message* msg) {
    if (std::string(msg->topic) != base_ + "command/stop") return;
    // The payload serves the log only; whatever it holds, a message that is not retained asks for
    // the STOP.
    const std::string what = DescribePayload(msg->payload, msg->payloadlen);
    if (msg->retain) {
      // A STOP left retained would stop every run after each reconnect: it is no operator's.
      Log("a retained message on command/stop is ignored (" + what + ")");
      return;
    }
    const bool asked = state_.AskStop();
    Log(std::string(asked ? "STOP asked of the panel" : "STOP with no panel running") +
        ", from a message on command/stop (" + what + ")");
    QueueEvent("stop_asked", asked ? "from the network" : "no panel running");
  }

  void QueueEvent(const std::string& kind, const std::string& detail) {
    QJsonObject e;
    e["station"] = QString::fromStdString(o_.station);
    e["event"] = QString::fromStdString(kind);
    e["detail"] = QString::fromStdString(detail);
    e["utc"] = QString::fromStdString(gm::UtcNowText());
    e["unix_ms"] = static_cast<double>(gm::UnixMsNow());
    // The start time sets apart the events of different bridge runs and the counter those within
    // one: a start at 1000 gives 1000-1, 1000-2 and so on.
    e["event_id"] =
        QString::fromStdString(std::to_string(started_ms_) + "-" + std::to_string(++events_made_));
    if (events_.size() >= kMaxQueuedEvents) events_.pop_front();
    events_.push_back(Json(e));
  }

  // One turn of the work: the panel's state, then the journal, then the sending. The first two go
  // on without a broker, so events gather in the queue and journal rows wait in the feed until
  // OnConnect.
  void Look(std::chrono::steady_clock::time_point now) {
    std::vector<gm::StationEvent> seen;
    state_.Look(o_.home, &seen);
    for (const gm::StationEvent& e : seen) QueueEvent(e.kind, e.detail);
    // The journal: new rows, and for those that appeared while the bridge ran, their event.
    if (now - last_journal_look_ >= std::chrono::milliseconds(100)) {
      last_journal_look_ = now;
      std::string problem;
      for (const gm::JournalFileRow* row : feed_.Refresh(&problem)) {
        const std::string result = row->Field("result");
        // rfind with position 0 tests for a prefix. A result with none of the three prefixes is
        // also told as run_ended, but NoteRunEnded gets true only for "completed".
        const std::string kind = result.rfind("completed", 0) == 0 ? "run_ended"
                                 : result.rfind("stopped", 0) == 0 ? "run_stopped"
                                 : result.rfind("refused", 0) == 0 ? "run_refused"
                                                                   : "run_ended";
        std::string detail = result;
        const std::string more = row->Field("result_detail");
        if (!more.empty()) detail += ": " + more;
        QueueEvent(kind, "run " + std::to_string(row->run_id) + " " + row->Field("operation") +
                             " " + detail);
        state_.NoteRunEnded(kind == "run_ended" && result.rfind("completed", 0) == 0);
      }
      // The same problem would come back at each look, ten times a second, so it is logged only
      // when its text changes; a look without one resets this.
      if (!problem.empty() && problem != last_feed_problem_) Log(problem);
      last_feed_problem_ = problem;
      state_.SetStone(feed_.LastStone());
    }
    if (!connected_) return;
    PublishState(now);
    while (!events_.empty()) {
      const std::string topic = base_ + "event";
      // The event leaves the queue only once the client has accepted it; on an error it stays at
      // the front and the order is kept.
      if (mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(events_.front().size()),
                            events_.front().data(), 1, false) != MOSQ_ERR_SUCCESS)
        break;
      events_.pop_front();
    }
    while (inflight_.size() < kMaxInflight) {
      const gm::JournalFileRow* row = feed_.NextToSend();
      if (!row) break;
      const std::string payload = RowJson(*row);
      const std::string topic = base_ + "journal";
      int mid = 0;
      if (mosquitto_publish(m_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                            payload.data(), 1, false) != MOSQ_ERR_SUCCESS)
        break;
      // The confirmation is read in a later mosquitto_loop, so the entry is in place before
      // OnPublished looks for it. Sent follows only on success: a refused row is the next one
      // again.
      inflight_[mid] = row->run_id;
      feed_.Sent(row->run_id);
    }
  }

  std::string RowJson(const gm::JournalFileRow& row) const {
    QJsonObject o;
    for (const auto& [name, value] : row.fields)
      o[QString::fromStdString(name)] = QString::fromStdString(value);
    // Set after the row's own columns so that these win over columns of the same name: in version
    // 2, run_id turns from text into a number.
    o["station"] = QString::fromStdString(o_.station);
    o["format"] = QString::number(row.format);
    o["run_id"] = static_cast<double>(row.run_id);
    o["raw"] = QString::fromStdString(row.raw);
    // Hashes the bytes of the row as read, not the JSON text of `raw`, where bytes that are not
    // valid UTF-8 would have been replaced.
    o["row_sha256"] = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(row.raw), QCryptographicHash::Sha256)
            .toHex());
    return Json(o);
  }

  void PublishState(std::chrono::steady_clock::time_point now) {
    QJsonObject s = state_.Json();
    // The body is compared before the publishing times are added; with them it would differ at
    // every call and an idle panel would be published again and again.
    const std::string body = Json(s);
    const bool word_changed = state_.word() != published_word_;
    const auto interval = std::chrono::duration<double>(1.0 / o_.rate_hz);
    // A forced state or a new word goes out at once. Other changes wait for the interval, 0.2 s at
    // the default 5 Hz, and an unchanged body is not sent.
    if (!force_state_ && !word_changed &&
        (body == published_body_ || now - published_at_ < interval))
      return;
    s["station"] = QString::fromStdString(o_.station);
    s["published_utc"] = QString::fromStdString(gm::UtcNowText());
    s["published_unix_ms"] = static_cast<double>(gm::UnixMsNow());
    const std::string payload = Json(s);
    const std::string topic = base_ + "state";
    if (mosquitto_publish(m_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, true) != MOSQ_ERR_SUCCESS)
      return;
    // Reached only when the client accepted the message, so after an error the same change is
    // tried again at the next look.
    force_state_ = false;
    published_word_ = state_.word();
    published_body_ = body;
    published_at_ = now;
  }

  Options o_;
  std::string base_;
  gm::JournalFeed feed_;
  gm::StationState state_;
  mosquitto* m_ = nullptr;
  bool connected_ = false;
  bool force_state_ = true;
  int64_t started_ms_;
  uint64_t events_made_ = 0;
  std::deque<std::string> events_;
  // Message id to run id of the journal rows sent and not yet confirmed on this connection.
  std::map<int, int64_t> inflight_;
  std::string published_word_, published_body_;
  std::chrono::steady_clock::time_point published_at_{}, last_journal_look_{};
  std::string last_feed_problem_, last_ack_problem_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!Parse(argc, argv, &options, &error)) {
    std::fprintf(stderr, "girdlemark-bridge: %s\nTry 'girdlemark-bridge --help'.\n", error.c_str());
    return 2;
  }
  gm::SetProgramFolder(options.home);
  gm::SetDriveCFolder(options.drive_c.empty() ? options.home + "/drive_c" : options.drive_c);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  // Writing to a connection that the broker has closed would otherwise end the process by SIGPIPE;
  // ignored, it becomes an error that Run answers by reconnecting.
  std::signal(SIGPIPE, SIG_IGN);
  mosquitto_lib_init();
  int status = 0;
  {
    // The inner block ends the Bridge, and with it the client, before mosquitto_lib_cleanup runs.
    Bridge bridge(options);
    if (!bridge.Start(&error)) {
      Log(error);
      status = 1;
    } else {
      status = bridge.Run();
    }
  }
  mosquitto_lib_cleanup();
  return status;
}
