// The main of every test program that drives the real forms: GoogleTest inside the form layer's
// application object, which each back end sets up (on Qt it makes Qt's). Listing the cases makes
// none, so it needs no display.

#include <gtest/gtest.h>

#include "ui/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  velmora::ui::Application application(argc, argv);
  return RUN_ALL_TESTS();
}
