// The one record of the marking run's settings.
#include "marking/run_settings.h"

namespace gm {

MarkingRunSettings& CurrentMarkingRunSettings() {
  static MarkingRunSettings settings;
  return settings;
}

}  // namespace gm
