// The library routines, dispatching to the one installed backend.
#include "platform/ports.h"

#include "platform/sim_station.h"

namespace gm {

namespace {
// Constant-initialised, so that it is usable from any static and no call pays for a guard; it
// goes last at exit.
std::shared_ptr<PortBackend> g_backend;
}  // namespace

void InstallPortBackend(std::shared_ptr<PortBackend> backend) {
  g_backend = std::move(backend);
}

std::shared_ptr<PortBackend> CurrentPortBackendShared() {
  CurrentPortBackend();
  return g_backend;
}

// Every port call comes through here: a reference, not a copy of the shared pointer, whose
// count would be raised and lowered (two locked instructions) at every write.
PortBackend& CurrentPortBackend() {
  if (!g_backend) g_backend = std::make_shared<SimulatedStation>();
  return *g_backend;
}

// The installed backend without a second call: these are made some hundred times a step.
inline PortBackend& Backend() {
  PortBackend* backend = g_backend.get();
  return backend ? *backend : CurrentPortBackend();
}

void out(int16_t port, int16_t value) {
  Backend().Out(port, value);
}
void outw(int32_t port, int32_t value) {
  Backend().OutW(port, value);
}
int32_t inpb(int32_t port) {
  return Backend().InpB(port);
}
int16_t input_byte(int16_t which) {
  return Backend().InputByte(which);
}
void outpor(int16_t port, int16_t value) {
  Backend().OutPor(port, value);
}

}  // namespace gm
