/*
 * Stores the stations' messages in SQLite and reads them back as JSON, CSV and a report on the
 * hash chain. Messages are parsed and checked, then inserted under a primary key, so one delivered
 * twice is kept once. A journal row is held in two forms: the raw text, which the chain is checked
 * against, and the JSON, from which the recent list and the export take their fields. Both go
 * through one lookup that also understands version 1 rows. The methods share one connection, so
 * Open() has to succeed before the others are used.
 */
#include "app/shop/shop_store.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

#include "marking/journal_format.h"

namespace gm {

namespace {

// A version 1 row's columns, put in the places of version 2's.
const std::map<std::string, std::string> kVersion1Names = {
    {"start_utc", "started"},
    {"end_utc", "ended"},
    {"records", "records"},
    {"laser_on_s", "laser on s"},
    {"stone", "stone"},
    {"operation", "operation"},
    {"largest_deviation_um", "largest deviation um"},
    {"result", "result"}};

// Tries the current name first and falls back to the version 1 name only for rows whose format is
// the string "1": there "start_utc" is looked up as "started". Numbers are printed with 17
// significant digits, enough to restore the same double, and 42 still comes out as "42". A field
// found nowhere gives an empty string.
std::string Field(const QJsonObject& o, const std::string& name) {
  const QJsonValue v = o.value(QString::fromStdString(name));
  if (v.isString()) return v.toString().toStdString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17).toStdString();
  if (o.value("format").toString() == "1") {
    const auto it = kVersion1Names.find(name);
    if (it != kVersion1Names.end())
      return o.value(QString::fromStdString(it->second)).toString().toStdString();
  }
  return {};
}

std::string Text(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  // SQLite returns a null pointer for a NULL column, and a std::string must not be built from one.
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A prepared statement, finalized at the end of its scope.
struct Statement {
  // Stays null when the SQL cannot be prepared. Stepping a null statement returns an error code,
  // so the read loops end at once and the inserts report failure; finalizing it does nothing.
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  void Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes. Callers bind temporaries such as the result of
    // Field(), which are gone before the statement is stepped.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
};

}  // namespace

// Gives 64 lowercase digits. Verify() compares them as text, so a prev_sha256 in capitals would
// count as a broken link.
std::string Sha256Hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

ShopStore::~ShopStore() {
  // SQLite usually hands out a handle even when opening fails, so this also releases one left by
  // an unsuccessful Open().
  if (db_) sqlite3_close(db_);
}

bool ShopStore::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *error = message ? message : "SQLite failed";
  // The message belongs to SQLite and is freed only after it was copied into *error; freeing null
  // is harmless.
  sqlite3_free(message);
  return false;
}

bool ShopStore::Open(const std::string& path, bool create, std::string* error) {
  // NOFOLLOW refuses a path that is a symbolic link. Writing is asked for even by the commands
  // that only read, since the statements below set the journal mode and may create tables.
  const int flags =
      SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = path + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot be opened");
    return false;
  }
  // Set before the first statement, which may itself meet a lock: another process holding the
  // database is waited for up to 5 s before an error is returned.
  sqlite3_busy_timeout(db_, 5000);
  // WAL lets an export or a check read while the recorder writes. The primary keys are what INSERT
  // OR IGNORE relies on to keep each run and event once.
  return Exec(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS journal(station TEXT NOT NULL, run_id INTEGER NOT NULL,"
      " format TEXT, raw TEXT NOT NULL, row_sha256 TEXT NOT NULL, prev_sha256 TEXT,"
      " stone TEXT, end_utc TEXT, json TEXT NOT NULL, received_utc TEXT NOT NULL"
      " DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), PRIMARY KEY(station, run_id));"
      "CREATE TABLE IF NOT EXISTS event(station TEXT NOT NULL, event_id TEXT NOT NULL,"
      " event TEXT, utc TEXT, json TEXT NOT NULL, PRIMARY KEY(station, event_id));",
      error);
}

bool ShopStore::AddJournal(const std::string& station, const std::string& json, bool* stored,
                           std::string* error) {
  *stored = false;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  if (!doc.isObject()) {
    *error = "a journal message of " + station + " is not a JSON object";
    return false;
  }
  QJsonObject o = doc.object();
  // JSON numbers arrive as doubles; a run id that is missing or not a number becomes -1 and is
  // refused below.
  const double id = o.value("run_id").toDouble(-1);
  const std::string raw = o.value("raw").toString().toStdString();
  // Accepts whole numbers from 1 to below 9e15, under 2^53, where a double still holds each
  // integer exactly. The range is tested first so that the cast cannot overflow: 0 fails the
  // range, 3.5 passes it but casts to 3 and is refused.
  if (!(id >= 1 && id < 9e15) || id != static_cast<double>(static_cast<int64_t>(id)) ||
      raw.empty()) {
    *error = "a journal message of " + station + " has no run id or no raw row";
    return false;
  }
  o["station"] = QString::fromStdString(station);  // the topic's: the broker's ACL vouches for it
  // A second row with the same station and run id is ignored and the first stays, even if their
  // contents differ.
  Statement s(db_,
              "INSERT OR IGNORE INTO journal(station, run_id, format, raw, row_sha256,"
              " prev_sha256, stone, end_utc, json) VALUES(?,?,?,?,?,?,?,?,?)");
  s.Bind(1, station);
  s.Bind(2, static_cast<int64_t>(id));
  s.Bind(3, Field(o, "format"));
  s.Bind(4, raw);
  // Computed here from the raw text and not taken from the message. Verify() hashes the raw text
  // anew and does not read this column.
  s.Bind(5, Sha256Hex(raw));
  s.Bind(6, Field(o, "prev_sha256"));
  s.Bind(7, Field(o, "stone"));
  s.Bind(8, Field(o, "end_utc"));
  s.Bind(9, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  // An ignored duplicate also ends in SQLITE_DONE; the count of changed rows, 0 or 1, tells the
  // two apart.
  if (sqlite3_step(s.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  *stored = sqlite3_changes(db_) > 0;
  return true;
}

// Follows AddJournal(), with the event's text id in place of the run id. The JSON is stored as it
// came, so the station stands only in its column.
bool ShopStore::AddEvent(const std::string& station, const std::string& json, bool* stored,
                         std::string* error) {
  *stored = false;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  // A document that is not an object yields an empty one here, so the lookup gives an empty id and
  // needs no check beforehand.
  const std::string id = doc.object().value("event_id").toString().toStdString();
  if (!doc.isObject() || id.empty()) {
    *error = "an event message of " + station + " is not an event";
    return false;
  }
  Statement s(db_,
              "INSERT OR IGNORE INTO event(station, event_id, event, utc, json)"
              " VALUES(?,?,?,?,?)");
  s.Bind(1, station);
  s.Bind(2, id);
  s.Bind(3, doc.object().value("event").toString().toStdString());
  s.Bind(4, doc.object().value("utc").toString().toStdString());
  s.Bind(5, json);
  if (sqlite3_step(s.s) != SQLITE_DONE) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  *stored = sqlite3_changes(db_) > 0;
  return true;
}

// Also 0 when the query fails, so 0 does not prove an empty table.
int64_t ShopStore::JournalRows() {
  Statement s(db_, "SELECT count(*) FROM journal");
  return sqlite3_step(s.s) == SQLITE_ROW ? sqlite3_column_int64(s.s, 0) : 0;
}

std::string ShopStore::RecentJson(int count) {
  // The rowid follows the order of arrival, not the time a run ended: rows a station delivers late
  // appear as the newest.
  Statement s(db_, "SELECT json FROM journal ORDER BY rowid DESC LIMIT ?");
  s.Bind(1, static_cast<int64_t>(count));
  QJsonArray runs;
  while (sqlite3_step(s.s) == SQLITE_ROW) {
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(Text(s.s, 0))).object();
    QJsonObject run;
    // Each value becomes a string, numbers included: run id 42 is written as "42" and a missing
    // field as "".
    for (const char* name : {"station", "run_id", "operation", "result", "result_detail", "stone",
                             "start_utc", "end_utc", "records", "laser_on_s"})
      run[name] = QString::fromStdString(Field(o, name));
    runs.append(run);
  }
  return QJsonDocument(runs).toJson(QJsonDocument::Compact).toStdString();
}

bool ShopStore::ExportCsv(const Filter& f, std::string* csv, std::string* error) {
  // The numbered parameters let each value be bound once and used twice; an empty one switches its
  // condition off. The times are compared as text, so `since` has to be written like end_utc; a
  // bare date sorts before the same date followed by a time and so includes that day.
  Statement s(db_,
              "SELECT json FROM journal WHERE (?1 = '' OR station = ?1) AND (?2 = '' OR stone = ?2)"
              " AND (?3 = '' OR end_utc >= ?3) ORDER BY station, run_id");
  if (!s.s) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  s.Bind(1, f.station);
  s.Bind(2, f.stone);
  s.Bind(3, f.since);
  std::string out;
  for (const char* name : kJournalColumns) out += std::string(out.empty() ? "" : ",") + name;
  out += "\r\n";
  while (sqlite3_step(s.s) == SQLITE_ROW) {
    // Read from the JSON because the table has columns for only some of the fields.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(Text(s.s, 0))).object();
    bool first = true;
    for (const char* name : kJournalColumns) {
      if (!first) out += ',';
      first = false;
      out += CsvField(Field(o, name));
    }
    out += "\r\n";
  }
  *csv = out;
  return true;
}

// One pass is enough because the rows come sorted by station and run id: each is compared with the
// one before it, kept in last_id and last_raw.
bool ShopStore::Verify(std::string* report) {
  Statement s(db_,
              "SELECT station, run_id, format, raw, prev_sha256 FROM journal"
              " ORDER BY station, run_id");
  bool whole = true;
  std::string station;
  int64_t rows = 0, last_id = 0;
  std::string last_raw;
  std::vector<std::string> faults;
  // Writes the finished station's line and its faults. Called before the first station, it finds
  // no name and does nothing.
  auto close_station = [&] {
    if (station.empty()) return;
    *report += station + ": " + std::to_string(rows) + " rows, " +
               (faults.empty() ? std::string("chain intact") : "BROKEN") + "\n";
    for (const std::string& fault : faults) *report += "  " + fault + "\n";
    if (!faults.empty()) whole = false;
  };
  while (sqlite3_step(s.s) == SQLITE_ROW) {
    const std::string st = Text(s.s, 0);
    const int64_t id = sqlite3_column_int64(s.s, 1);
    const std::string format = Text(s.s, 2), raw = Text(s.s, 3), prev = Text(s.s, 4);
    // A new station starts with no predecessor; last_id 0 stands for that, as stored run ids begin
    // at 1.
    if (st != station) {
      close_station();
      station = st;
      rows = 0;
      last_id = 0;
      last_raw.clear();
      faults.clear();
    }
    ++rows;
    // Only version 2 rows are checked, but a row of any format becomes the predecessor, so a
    // version 2 row after a version 1 row has to carry that row's hash.
    if (format == "2") {
      // After run 4, run 7 reports runs 5 to 6 as missing. Its hash is then not compared, since
      // the row it refers to is not there. A station whose first row is run 3 reports runs 1 to 2.
      if (last_id && id != last_id + 1) {
        faults.push_back("runs " + std::to_string(last_id + 1) + " to " + std::to_string(id - 1) +
                         " are missing");
      } else if (last_id && Sha256Hex(last_raw) != prev) {
        faults.push_back("run " + std::to_string(id) + ": prev_sha256 is not the hash of run " +
                         std::to_string(last_id));
      } else if (!last_id && id != 1) {
        faults.push_back("runs 1 to " + std::to_string(id - 1) + " are missing");
      }
    }
    last_id = id;
    last_raw = raw;
  }
  // No further row follows the last station to trigger its line, so it is closed here.
  close_station();
  // An empty table counts as whole. The test needs *report to be empty when the method is called.
  if (report->empty()) *report = "no journal rows\n";
  return whole;
}

}  // namespace gm
