// The status line.
#include "toolkit/status_line.h"

#include <utility>

#include "toolkit/controls.h"
#include "toolkit/toolkit.h"

namespace gm {

namespace {
std::function<void(const std::string&)>& ShownErrorObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
}  // namespace

void ShowStatus(const std::string& caption) {
  SetVisible(ControlId::Label7, true);
  SetCaption(ControlId::Label7, caption);
  RepaintNow();
}

void ShowErrorStatus(const std::string& caption) {
  // Must come before ShowStatus: setting the caption of Label7 uses up this mark, so set later it
  // would fall on the next caption instead.
  NextStatusIsError();
  ShowStatus(caption);
  // The observer gets the caption as passed in, not the text SetCaption may have changed for
  // display.
  if (ShownErrorObserver()) ShownErrorObserver()(caption);
}

void SetShownErrorObserver(std::function<void(const std::string& caption)> observer) {
  ShownErrorObserver() = std::move(observer);
}

}  // namespace gm
