// The host's own tests: the real windows and web views, on Qt's offscreen
// platform, with the platform's recording fakes. No display needed; no page
// is ever loaded, so no renderer process starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  // As root the engine refuses its sandbox, as the scripts know for the app.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
