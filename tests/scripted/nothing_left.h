// Tests over the scripted platform start afresh and end with nothing left
// open: a stream left open would leave its handle open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scripted_platform.h"

namespace scripted {

inline void expect_nothing_left(const std::string& context = "") {
    EXPECT_TRUE(platform().open_handles.empty()) << "a handle was left open " << context;
}

class NothingLeftTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { expect_nothing_left(); }
};

}  // namespace scripted
