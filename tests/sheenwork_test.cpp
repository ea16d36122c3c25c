// sheenwork in-process: the real windows under the X server in $DISPLAY.
#include <gtest/gtest.h>

#include "sheenwork/sheenwork.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
