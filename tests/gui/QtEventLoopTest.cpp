#include "gui/QtEventLoop.h"
#include "tests/platform/EventLoopContract.h"

INSTANTIATE_TEST_SUITE_P(Qt, EventLoopContract, ::testing::Values(EventLoopFactory([] {
                             return std::unique_ptr<platform::EventLoop>(new gui::QtEventLoop);
                         })),
                         [](const auto&) { return std::string("qt"); });
