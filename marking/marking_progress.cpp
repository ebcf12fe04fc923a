// The one progress record of the marking run.
#include "marking/marking_progress.h"

namespace gm {

MarkingProgress& CurrentMarkingProgress() {
  static MarkingProgress progress;
  return progress;
}

}  // namespace gm
