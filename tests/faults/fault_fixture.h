// The fault tests' fixture: the station fixture with its register block primed, the half-step
// tables filled, quick parameters, and a watch on the laser that tells whether it ever fired.
#pragma once

#include <functional>
#include <string>

#include "files/runtime_error.h"
#include "support/station_fixture.h"

namespace gm::test {

class FaultTest : public StationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // True once the station's laser output has been at its firing level after any latch.
  bool laser_ever_fired() const { return laser_ever_fired_; }

 private:
  bool laser_ever_fired_ = false;
};

// Runs `body`, which must raise a RuntimeError, and returns it.
RuntimeError RaisedBy(const std::function<void()>& body);

}  // namespace gm::test
