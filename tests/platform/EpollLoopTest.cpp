#include "platform/EpollLoop.h"
#include "tests/platform/EventLoopContract.h"

INSTANTIATE_TEST_SUITE_P(
    Epoll, EventLoopContract,
    ::testing::Values(EventLoopFactory(
        [] { return std::unique_ptr<platform::EventLoop>(new platform::EpollLoop); })),
    [](const auto&) { return std::string("epoll"); });
