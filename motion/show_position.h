// ShowPosition brings the rotation into one turn and puts the three positions on the panel.
#pragma once

namespace gm {

void ShowPosition();

}  // namespace gm
