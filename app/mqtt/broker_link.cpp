/*
 * Turns broker options from a command line into a configured libmosquitto client, and gives the
 * wall clock as a number or as text. TakeBrokerOption fills a BrokerOptions one option at a time;
 * NewBrokerClient later applies its credentials and TLS files, reading the password file only at
 * that point. The client comes back unconnected, with host, port and keepalive left for the caller
 * to use. Failures are reported as words in *error.
 */
#include "app/mqtt/broker_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace gm {

const char kBrokerOptionsHelp[] =
    "  --broker HOST[:PORT]    the MQTT broker (default localhost:1883)\n"
    "  --tls-ca FILE           talk TLS, trusting the authority in FILE\n"
    "  --cert FILE --key FILE  the client's certificate and key (with --tls-ca)\n"
    "  --user NAME             the broker's user name\n"
    "  --password-file FILE    the user's password: the first line of FILE\n";

// True means only that the argument belonged to the broker's options, even when its value was bad,
// so the caller must also look at *error. It is not cleared here and should be empty before the
// call. *i ends on the value taken, ready for the caller's own increment.
bool TakeBrokerOption(int argc, char** argv, int* i, BrokerOptions* o, std::string* error) {
  const std::string a = argv[*i];
  std::string* target = nullptr;
  if (a == "--tls-ca")
    target = &o->tls_ca;
  else if (a == "--cert")
    target = &o->cert;
  else if (a == "--key")
    target = &o->key;
  else if (a == "--user")
    target = &o->user;
  else if (a == "--password-file")
    target = &o->password_file;
  else if (a == "--password") {
    *error = "--password is not taken: give the password in a file with --password-file";
    return true;
  } else if (a != "--broker") {
    return false;
  }
  if (*i + 1 >= argc) {
    *error = a + " needs a value";
    return true;
  }
  const std::string v = argv[++*i];
  if (target) {
    *target = v;
    return true;
  }
  // HOST, HOST:PORT, [V6]:PORT
  std::string host = v;
  std::string port;
  // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:8883" gives the host
  // "::1" and the port "8883".
  if (!v.empty() && v[0] == '[') {
    const size_t close = v.find(']');
    if (close == std::string::npos) {
      *error = "--broker '" + v + "': no closing ]";
      return true;
    }
    host = v.substr(1, close - 1);
    if (close + 1 < v.size() && v[close + 1] == ':') port = v.substr(close + 2);
  } else if (v.find(':') != std::string::npos && v.find(':') == v.rfind(':')) {
    host = v.substr(0, v.find(':'));
    port = v.substr(v.find(':') + 1);
  }
  if (host.empty()) {
    *error = "--broker '" + v + "' names no host";
    return true;
  }
  o->host = host;
  // Without a port the one already in *o stays, 1883 by default.
  if (!port.empty()) {
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    if (*end != '\0' || p < 1 || p > 65535) {
      *error = "--broker '" + v + "': the port must lie from 1 to 65535";
      return true;
    }
    o->port = static_cast<int>(p);
  }
  return true;
}

namespace {

bool ReadPassword(const std::string& path, std::string* password, std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO. The type is then checked on the open descriptor, so it is the file
  // actually read that is judged.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    *error = "the password file " + path + " cannot be read as a regular file";
    return false;
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) text.append(buf, n);
  close(fd);
  // Cutting at '\r' as well gives the same password from a file with CRLF line ends. With no line
  // end, npos makes substr take the whole text.
  const size_t eol = text.find_first_of("\r\n");
  *password = text.substr(0, eol);
  return true;
}

}  // namespace

// The caller owns the client returned and frees it with mosquitto_destroy; each failure after its
// creation destroys it here.
mosquitto* NewBrokerClient(const BrokerOptions& o, const std::string& client_id, bool clean_session,
                           void* user_data, std::string* error) {
  mosquitto* m = mosquitto_new(client_id.c_str(), clean_session, user_data);
  if (!m) {
    *error = "the MQTT client cannot be made";
    return nullptr;
  }
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  if (!o.user.empty()) {
    std::string password;
    if (!o.password_file.empty() && !ReadPassword(o.password_file, &password, error)) {
      mosquitto_destroy(m);
      return nullptr;
    }
    if (mosquitto_username_pw_set(m, o.user.c_str(),
                                  o.password_file.empty() ? nullptr : password.c_str()) !=
        MOSQ_ERR_SUCCESS) {
      *error = "the broker's user name cannot be set";
      mosquitto_destroy(m);
      return nullptr;
    }
  }
  if (!o.tls_ca.empty()) {
    const int rc =
        mosquitto_tls_set(m, o.tls_ca.c_str(), nullptr, o.cert.empty() ? nullptr : o.cert.c_str(),
                          o.key.empty() ? nullptr : o.key.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      *error = std::string("TLS cannot be set up: ") + mosquitto_strerror(rc);
      mosquitto_destroy(m);
      return nullptr;
    }
  } else if (!o.cert.empty() || !o.key.empty()) {
    *error = "--cert and --key need --tls-ca";
    // Without an authority TLS is not set up, so the certificate would go unused; refusing says
    // so.
    mosquitto_destroy(m);
    return nullptr;
  }
  return m;
}

// The system clock can be set back, so differences between two readings are not reliable
// durations.
int64_t UnixMsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Seconds and fraction come from one reading, so they belong together: 1500 ms gives second 1 and
// ".500".
std::string UtcNowText() {
  const int64_t ms = UnixMsNow();
  const time_t s = static_cast<time_t>(ms / 1000);
  struct tm t {};
  gmtime_r(&s, &t);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace gm
