// The library routines, dispatching to the one installed backend.
#include "platform/ports.h"

#include "platform/sim_station.h"

namespace gm {

namespace {
std::shared_ptr<PortBackend>& Installed() {
  static std::shared_ptr<PortBackend> backend;
  return backend;
}
}  // namespace

void InstallPortBackend(std::shared_ptr<PortBackend> backend) {
  Installed() = std::move(backend);
}

std::shared_ptr<PortBackend> CurrentPortBackendShared() {
  auto& backend = Installed();
  if (!backend) backend = std::make_shared<SimulatedStation>();
  return backend;
}

PortBackend& CurrentPortBackend() {
  return *CurrentPortBackendShared();
}

void out(int16_t port, int16_t value) {
  CurrentPortBackend().Out(port, value);
}
void outw(int32_t port, int32_t value) {
  CurrentPortBackend().OutW(port, value);
}
int32_t inpb(int32_t port) {
  return CurrentPortBackend().InpB(port);
}
int16_t input_byte(int16_t which) {
  return CurrentPortBackend().InputByte(which);
}
void outpor(int16_t port, int16_t value) {
  CurrentPortBackend().OutPor(port, value);
}

}  // namespace gm
