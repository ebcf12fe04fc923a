// The toolkit the routines fall back on when none was installed: the window-less one
// (headless_toolkit.h), made where it is defined.
#pragma once

#include <memory>

namespace gm {

class Toolkit;

std::shared_ptr<Toolkit> MakeDefaultToolkit();

}  // namespace gm
