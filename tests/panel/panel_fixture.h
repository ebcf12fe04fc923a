// The Qt window on the simulated station: one QApplication for the whole test program (offscreen
// unless a platform is set), the Qt toolkit installed, the start-up handlers wired and the end of
// the process caught, so that a test can start the panel, give it input and close it.
#pragma once

#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/marking_panel.h"
#include "panel/qt_toolkit.h"
#include "support/para_file.h"
#include "support/station_fixture.h"

namespace gm::test {

// The application, created on first use.
QApplication& TestApplication();

class PanelTest : public StationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes para.txt from `para` and the port file (register block at 888), runs Main and lets the
  // shown window handle its first events.
  void Start();
  // A fresh machine and window, as at a new start of the program after a clean close (no
  // position marker left).
  void Restart();
  MarkingPanel& panel() { return *qt->panel(); }
  QWidget* widget(ControlId id) { return panel().Control(id); }

  ParaValues para;
  std::shared_ptr<QtToolkit> qt;
  std::optional<int> end_status;  // set when the process would have ended
};

}  // namespace gm::test
