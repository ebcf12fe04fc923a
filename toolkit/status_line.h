// The status line of MarkingPanel, Label7: made visible with a caption and repainted at once, so
// that the text shows even inside an operation that does not yield.
#pragma once

#include <functional>
#include <string>

namespace gm {

void ShowStatus(const std::string& caption);

// A caption that says why something was refused or could not be done (a point file missing or
// damaged, a path beyond the travel): shown as ShowStatus shows it, then told to the observer of
// shown errors, if one is set.
void ShowErrorStatus(const std::string& caption);
// The one observer of the captions ShowErrorStatus shows; an empty function for none (the state
// of a new process).
void SetShownErrorObserver(std::function<void(const std::string& caption)> observer);

}  // namespace gm
