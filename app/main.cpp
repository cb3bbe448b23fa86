#include "app/Program.h"

int main(int argc, char** argv) { return velmora::app::RunProgram(argc, argv); }
