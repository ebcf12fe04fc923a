// The window's icon: a 32 x 32 picture in the colours of the 16-colour palette.
#pragma once

#include <QIcon>

namespace gm {

QIcon PanelIcon();

}  // namespace gm
