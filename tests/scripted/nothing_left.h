// Tests over the scripted platform start afresh and end with nothing left:
// no stream registered and no handle open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fileio/stream_registry.h"
#include "scripted_platform.h"

namespace scripted {

inline void expect_nothing_left(const std::string& context = "") {
    EXPECT_EQ(zantolix::registered_stream_count(), 0u) << "a stream was left registered " << context;
    EXPECT_TRUE(platform().open_handles.empty()) << "a handle was left open " << context;
}

class NothingLeftTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { expect_nothing_left(); }
};

}  // namespace scripted
