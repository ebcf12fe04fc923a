// RunMarking: the automatic marking pass over the polar point file "c:\tesk3d\abc.txt".
#pragma once

namespace gm {

void RunMarking();

}  // namespace gm
