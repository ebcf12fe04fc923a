// One console per program folder: a console holds the folder's claim, a listening socket of the
// abstract namespace named after the folder's device and inode (no file that could be planted,
// gone with the process however it ends). A console that starts on a folder whose claim another
// console of the same user holds asks that one to end, and takes the claim once it is free.
#pragma once

#include <string>

namespace gm {

class ConsoleClaim {
 public:
  ConsoleClaim() = default;
  ~ConsoleClaim();
  ConsoleClaim(const ConsoleClaim&) = delete;
  ConsoleClaim& operator=(const ConsoleClaim&) = delete;

  // Takes the claim of `dir`, ending the console that holds it; false, with the reason, when it
  // cannot be had (a process of another user holds the name, the old console does not end).
  bool Take(const std::string& dir, std::string* reason);
  // The listening socket: readable when the next console asks this one to end.
  int fd() const { return fd_; }
  // Takes the ask (true: this console is to end) from the readable socket.
  bool EndAsked();

 private:
  int fd_ = -1;
};

}  // namespace gm
