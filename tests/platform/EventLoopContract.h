#pragma once
// The behaviour every event loop back-end must show. A back-end's test file instantiates
// the suite with a factory: INSTANTIATE_TEST_SUITE_P(Name, EventLoopContract, Values(factory)).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/EventLoop.h"

using EventLoopFactory = std::function<std::unique_ptr<platform::EventLoop>()>;

class EventLoopContract : public ::testing::TestWithParam<EventLoopFactory> {
protected:
    void SetUp() override { loop = GetParam()(); }
    void TearDown() override { loop.reset(); }
    std::unique_ptr<platform::EventLoop> loop;
};
