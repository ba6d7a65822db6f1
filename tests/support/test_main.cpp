// The main of every test program: the host starts as a program's would.
#include <gtest/gtest.h>

#include "host/start.h"

int main(int argc, char** argv) {
    host::StartHost();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
