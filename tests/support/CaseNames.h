// Readable names for value-parameterised cases. ctest lists each case by the name a generator
// gives it, and gtest prints its parameter through the case's PrintTo instead of raw bytes:
// every case struct has a PrintTo, and its instantiation names cases with one of these.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace TARN::test {

// Names a case by its `name` field.
struct ByCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Names a case by what its PrintTo prints, each character a test name cannot hold made '_'.
struct ByPrintedCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = ::testing::PrintToString(info.param);
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};

}  // namespace TARN::test
