// The counting run in progress.
#include "ports/counting_run.h"

#include <stdexcept>

namespace gm {

namespace counting_detail {
CountingRun* active = nullptr;
}

CountingRunScope::CountingRunScope(CountingRun* run) {
  // A count inside a count would mix two jobs' figures.
  if (counting_detail::active) throw std::logic_error("a counting run is already in progress");
  counting_detail::active = run;
}

CountingRunScope::~CountingRunScope() {
  counting_detail::active = nullptr;
}

}  // namespace gm
