// The program's own start-up, ended at the first paint.

#include <memory>

#include "PaintProbe.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  std::unique_ptr<PaintProbe> probe;
  return velmora::app::RunProgram(argc, argv, [&probe] { probe = std::make_unique<PaintProbe>(); });
}
