// A suite whose tests share one demo file, written by tarnmake once for the suite.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace TARN::test {

class DemoFileSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static ScratchDir* sDir;   // the suite's scratch directory, which holds the demo
    static std::string sDemo;  // the demo's path
};

}  // namespace TARN::test
