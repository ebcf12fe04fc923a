// The panel fixture.
#include "panel_fixture.h"

#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/error_report.h"
#include "ports/position_marker.h"
#include "startup/startup.h"

namespace gm::test {

QApplication& TestApplication() {
  static QApplication* app = [] {
    // Other tests of this program may have made the application already.
    auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (existing) return existing;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test_panel";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  // The style the program uses, so that the panel's colours show as designed.
  if (QApplication::style()->name() != QLatin1String("fusion"))
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  return *app;
}

void PanelTest::SetUp() {
  StationTest::SetUp();
  TestApplication();
  qt = std::make_shared<QtToolkit>();
  InstallToolkit(qt);
  InstallPanelHandlers();
  ResetErrorReport();
  SetProcessEndHook([this](int status) { end_status = status; });
}

void PanelTest::TearDown() {
  ResetErrorReport();
  ResetToolkitState();
  qt.reset();  // the window goes with its toolkit
  StationTest::TearDown();
}

void PanelTest::Start() {
  WriteFile("para.txt", ParaText(para));
  // The register block at 888: the motors and the home switches are reached through it.
  WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  Main();
  QCoreApplication::processEvents();
}

void PanelTest::Restart() {
  std::remove(PositionMarkerPath(ProgramFile(kPositionFileName)).c_str());
  ResetPositionMarker();
  InstallToolkit(nullptr);
  qt = std::make_shared<QtToolkit>();
  InstallToolkit(qt);
  ResetMachine();
  station = std::make_shared<SimulatedStation>();
  InstallPortBackend(station);
  Start();
}

}  // namespace gm::test
