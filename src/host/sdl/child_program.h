// Programs of the desktop that ask the user on the program's behalf (the
// message box, the save dialog), each started as a child process of its own:
// a program with several threads cannot safely fork inside itself, a
// spawned program can.
#pragma once

#include <string>
#include <vector>

namespace host {

struct ChildRun {
    int status = -1;     // the exit status; -1 when the program did not run or ended by a signal
    std::string output;  // what it wrote to its standard output
    std::string error;   // why it could not run, when it did not
};

// Runs the program with its arguments, each one string (never through a
// shell), feeding `input` to its standard input, and waits for it. The input
// is written whole before the output is read, so the two must not both be
// large. The input is a socket, so a program that exits without reading it
// cannot end this process with SIGPIPE.
ChildRun RunChildProgram(std::vector<std::string> argv, const std::string& input);

}  // namespace host
