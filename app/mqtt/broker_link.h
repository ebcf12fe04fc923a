// What the shop's programs share to reach the broker through libmosquitto: the broker's options
// (--broker HOST[:PORT], --tls-ca, --cert/--key, --user/--password-file; a password is read from
// its file, never taken from the command line), the client set up with them, and the topics.
#pragma once

#include <mosquitto.h>

#include <string>

namespace gm {

constexpr const char* kTopicRoot = "girdlemark/v1/";

struct BrokerOptions {
  std::string host = "localhost";
  int port = 1883;
  std::string tls_ca, cert, key;
  std::string user, password_file;
  int keepalive_s = 5;
};

// Takes argv[*i] when it is one of the broker's options (its value after it, *i moved on);
// false when it is none. *error is set when it is one and its value cannot be used.
bool TakeBrokerOption(int argc, char** argv, int* i, BrokerOptions* o, std::string* error);
// The options' lines of a --help text.
extern const char kBrokerOptionsHelp[];

// A new client with the options' credentials and TLS; null with *error when it cannot be made.
// `clean_session` false keeps the broker's session (a persistent subscriber).
mosquitto* NewBrokerClient(const BrokerOptions& o, const std::string& client_id, bool clean_session,
                           void* user_data, std::string* error);

// The wall clock as ISO 8601 UTC with milliseconds, "2027-01-04T20:31:07.125Z".
std::string UtcNowText();
int64_t UnixMsNow();

}  // namespace gm
