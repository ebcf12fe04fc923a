// What every fuzz target shares: a scratch program folder with its drive folder, a fresh machine
// (machine state, window-less toolkit, simulated station), the fuzzed bytes put into a file, and
// the rule that a RuntimeError is the one expected outcome of bad input: any other exception is
// reported as a finding and aborts, so the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "files/runtime_error.h"

namespace gm::fuzz {

// The program's folder of this process (created on first use below $TMPDIR, removed at exit);
// the "c:\" drive folder is its drive_c.
const std::string& Scratch();
// A fresh machine state, a HeadlessToolkit whose panel load handler does nothing, and a
// simulated station with default settings behind the ports.
void FreshMachine();
// Writes the bytes to `path` (its folders created), replacing what was there.
void PutFile(const std::string& path, const uint8_t* data, size_t size);
// Removes `path` if it is there.
void RemoveFile(const std::string& path);
// Reports a broken expectation of the target and aborts.
[[noreturn]] void Finding(const std::string& what);

// Runs `body`; a RuntimeError is an accepted outcome and returns false, any other exception is
// a finding. True when the body ran to its end.
template <typename Body>
bool Expect(Body&& body) {
  try {
    body();
    return true;
  } catch (const RuntimeError&) {
    return false;
  } catch (const std::exception& e) {
    Finding(std::string("an exception other than RuntimeError escaped: ") + e.what());
  } catch (...) {
    Finding("an exception of unknown type escaped");
  }
}

}  // namespace gm::fuzz
