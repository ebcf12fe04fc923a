// The page the panel shares with its guard process, as the link to the guard (guard_link.h) holds
// it: null without a guard. The machine trace keeps its buffer in it (trace.h).
#pragma once

#include "guard/guard_page.h"

namespace gm {

namespace guard_detail {
extern GuardPage* page;  // null without a guard
}  // namespace guard_detail

inline GuardPage* SharedGuardPage() {
  return guard_detail::page;
}

}  // namespace gm
