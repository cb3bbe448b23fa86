// The main of every test that drives the real forms: GoogleTest inside the application objects.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/Application.h"

int main(int argc, char** argv) {
  // Offscreen unless a display was asked for: listing the tests must work anywhere.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qtApplication(argc, argv);
  velmora::ui::Application application(argc, argv);
  return RUN_ALL_TESTS();
}
