// girdlemark-shop: the shop's recorder. `record` subscribes to every station's journal and event
// topics with a persistent session at QoS 1 and keeps each row once in SQLite, publishing the
// last 200 runs retained on girdlemark/v1/shop/recent; `export` writes rows as CSV; `verify`
// checks every station's chain of rows.
#include <mosquitto.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/mqtt/broker_link.h"
#include "app/shop/shop_store.h"

namespace {

// The usage lines and one line per option (the broker's options follow, from broker_link); the
// reference is girdlemark-shop(1).
const char kHelp[] =
    "Usage: girdlemark-shop record --db FILE [--broker HOST[:PORT]] [--client-id ID] [OPTIONS]\n"
    "       girdlemark-shop export --db FILE [--station S] [--stone ID] [--since DATE]\n"
    "       girdlemark-shop verify --db FILE\n"
    "The shop's recorder: every station's run journal kept in SQLite.\n"
    "\n"
    "  record                  keep the stations' journal rows and events in the file\n"
    "  export                  the rows as CSV on the standard output\n"
    "  verify                  check each station's chain of rows (exit status 1: broken)\n"
    "  --db FILE               the SQLite file\n"
    "  --station S             export: one station's rows\n"
    "  --stone ID              export: one stone's rows\n"
    "  --since DATE            export: the rows that ended at DATE or later\n"
    "  --client-id ID          record: the session at the broker (default girdlemark-shop)\n"
    "  -h, --help              this text\n";

// Counted over all stations together: RecentJson() applies it as one limit to the whole table.
constexpr int kRecentRuns = 200;

// Set by the signal handler and polled by Record()'s loop; a volatile sig_atomic_t is what a
// handler may portably write.
volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) {
  g_quit = 1;
}

// Goes to standard error, so messages never mix with the CSV or the report on standard output.
void Log(const std::string& text) {
  std::fprintf(stderr, "girdlemark-shop: %s\n", text.c_str());
  std::fflush(stderr);
}

// State shared between Record()'s loop and the mosquitto callbacks, which receive it as their user
// pointer. The callbacks run inside mosquitto_loop() on the same thread, so it needs no lock.
struct Recorder {
  gm::ShopStore* store;
  mosquitto* m = nullptr;
  bool connected = false;
  // Starts true so that the list is published after the first connection even when no new row
  // arrives.
  bool recent_due = true;
  int64_t stored = 0;
};

void OnMessage(Recorder* r, const mosquitto_message* msg) {
  // girdlemark/v1/STATION/journal or .../event
  const std::string topic = msg->topic;
  // The root has to end in a slash: the station is what stands between it and the next slash, and
  // the kind is all that follows. Without that slash the search would stop at once and give an
  // empty station.
  const std::string root = gm::kTopicRoot;
  if (topic.rfind(root, 0) != 0) return;
  const size_t slash = topic.find('/', root.size());
  if (slash == std::string::npos) return;
  const std::string station = topic.substr(root.size(), slash - root.size());
  const std::string kind = topic.substr(slash + 1);
  // The payload is not terminated by a NUL, so its length is passed along.
  const std::string body(static_cast<const char*>(msg->payload),
                         static_cast<size_t>(msg->payloadlen));
  bool stored = false;
  std::string error;
  bool ok = true;
  if (kind == "journal")
    ok = r->store->AddJournal(station, body, &stored, &error);
  else if (kind == "event")
    ok = r->store->AddEvent(station, body, &stored, &error);
  if (!ok) Log(error + " (passed over)");
  // A repeated row leaves `stored` false and an event is not part of the recent list, so neither
  // causes a new publication.
  if (stored && kind == "journal") {
    ++r->stored;
    r->recent_due = true;
  }
}

// Runs until a signal sets g_quit. Returns 1 only when the database or the client cannot be set
// up; a broker that is away is retried for as long as it takes.
int Record(const std::string& db, const gm::BrokerOptions& broker, const std::string& client_id) {
  gm::ShopStore store;
  std::string error;
  if (!store.Open(db, true, &error)) {
    Log(error);
    return 1;
  }
  Recorder r{&store};
  // The client keeps the address of `r` for its callbacks, so `r` has to outlive it; the client is
  // destroyed below before `r` goes out of scope.
  r.m = gm::NewBrokerClient(broker, client_id, false, &r, &error);
  if (!r.m) {
    Log(error);
    return 1;
  }
  mosquitto_connect_callback_set(r.m, [](mosquitto* m, void* self, int rc) {
    auto* rec = static_cast<Recorder*>(self);
    if (rc != 0) {
      Log(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
      return;
    }
    rec->connected = true;
    // Publishes the list again after every reconnection, whether or not rows came in meanwhile.
    rec->recent_due = true;
    Log("connected");
    const char* topics[] = {"girdlemark/v1/+/journal", "girdlemark/v1/+/event"};
    // Subscribing in the connect callback repeats it on each connection, so it also holds when the
    // broker has lost the session.
    mosquitto_subscribe_multiple(m, nullptr, 2, const_cast<char**>(topics), 1, 0, nullptr);
  });
  mosquitto_disconnect_callback_set(r.m, [](mosquitto*, void* self, int) {
    static_cast<Recorder*>(self)->connected = false;
    Log("lost the broker");
  });
  mosquitto_message_callback_set(r.m, [](mosquitto*, void* self, const mosquitto_message* msg) {
    OnMessage(static_cast<Recorder*>(self), msg);
  });
  mosquitto_connect_async(r.m, broker.host.c_str(), broker.port, broker.keepalive_s);
  auto next_retry = std::chrono::steady_clock::now();
  auto recent_at = next_retry;
  while (!g_quit) {
    // Waits up to 50 ms for traffic and runs the callbacks from within this call; the short wait
    // also bounds how soon g_quit is noticed.
    const int rc = mosquitto_loop(r.m, 50, 1);
    const auto now = std::chrono::steady_clock::now();
    // Attempts to reconnect are at least 250 ms apart. The flag is cleared here too, so publishing
    // stops without relying on the disconnect callback.
    if (rc != MOSQ_ERR_SUCCESS && now >= next_retry) {
      r.connected = false;
      next_retry = now + std::chrono::milliseconds(250);
      mosquitto_reconnect_async(r.m);
    }
    // Gathers bursts into one message: after a publication at 0 ms, rows stored at 100 and 300 ms
    // go out together at about 500 ms.
    if (r.connected && r.recent_due && now - recent_at >= std::chrono::milliseconds(500)) {
      const std::string recent = store.RecentJson(kRecentRuns);
      if (mosquitto_publish(r.m, nullptr, "girdlemark/v1/shop/recent",
                            static_cast<int>(recent.size()), recent.data(), 1,
                            true) == MOSQ_ERR_SUCCESS) {
        // Cleared only when the client accepted the message; otherwise the next pass tries again
        // with a fresh list.
        r.recent_due = false;
        recent_at = now;
      }
    }
  }
  mosquitto_disconnect(r.m);
  mosquitto_destroy(r.m);
  return 0;
}

}  // namespace

// Exit status 2 means a wrong command line, 1 a failure or a broken chain, and 0 success. Help
// that was asked for goes to standard output; a call without arguments gets the same text on
// standard error.
int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    std::fputs(kHelp, argc < 2 ? stderr : stdout);
    std::fputs(gm::kBrokerOptionsHelp, argc < 2 ? stderr : stdout);
    std::fputs("\nThe topics, the database and exit statuses: see girdlemark-shop(1).\n",
               argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  std::string db, client_id = "girdlemark-shop", error;
  gm::ShopStore::Filter filter;
  gm::BrokerOptions broker;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Broker options are tried first, and the call may move `i` past a value. A true result with
    // `error` set is a broker option that was recognised but is wrong.
    if (gm::TakeBrokerOption(argc, argv, &i, &broker, &error)) {
      if (!error.empty()) break;
      continue;
    }
    // Each option here takes a value and is accepted with any command, even one that ignores it.
    // When an option is repeated, the last value wins.
    std::string* target = a == "--db"          ? &db
                          : a == "--station"   ? &filter.station
                          : a == "--stone"     ? &filter.stone
                          : a == "--since"     ? &filter.since
                          : a == "--client-id" ? &client_id
                                               : nullptr;
    if (!target) {
      error = "unknown option '" + a + "'";
      break;
    }
    if (i + 1 >= argc) {
      error = a + " needs a value";
      break;
    }
    *target = argv[++i];
  }
  // Each check runs only while `error` is empty, so the first problem found is the one reported: a
  // missing --db comes before an unknown command.
  if (error.empty() && db.empty()) error = "--db FILE is needed";
  if (error.empty() && command != "record" && command != "export" && command != "verify")
    error = "unknown command '" + command + "'";
  if (!error.empty()) {
    std::fprintf(stderr, "girdlemark-shop: %s\nTry 'girdlemark-shop --help'.\n", error.c_str());
    return 2;
  }
  // Handled before the store is opened below, because Record() opens its own and may create the
  // file. The library's cleanup has to follow Record(), which destroys its client before
  // returning.
  if (command == "record") {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    mosquitto_lib_init();
    const int status = Record(db, broker, client_id);
    mosquitto_lib_cleanup();
    return status;
  }
  gm::ShopStore store;
  // Opened without leave to create, so a mistyped path is an error and not a new, empty database.
  if (!store.Open(db, false, &error)) {
    Log(error);
    return 1;
  }
  if (command == "export") {
    std::string csv;
    if (!store.ExportCsv(filter, &csv, &error)) {
      Log(error);
      return 1;
    }
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string report;
  const bool whole = store.Verify(&report);
  // The report is printed for an intact chain as well; only the exit status tells a script the
  // result.
  std::fputs(report.c_str(), stdout);
  return whole ? 0 : 1;
}
