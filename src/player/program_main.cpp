// The kalidor program: the host runs WinMain on the back end it chose.
#include "host/start.h"
#include "player/win_main.h"

int main(int argc, char** argv) { return host::RunProgram(argc, argv, WinMain); }
