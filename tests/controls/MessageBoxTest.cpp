#include <gtest/gtest.h>

#include "controls/MessageBox.h"
#include "tests/support/MessageBoxRecorder.h"

namespace {

TEST(MessageBox, InterceptorRecordsAndReturnsAtOnce) {
    testsupport::MessageBoxRecorder recorder;
    EXPECT_EQ(platform::AfxMessageBox("打开串口失败，请检查！"), platform::IDOK);
    ASSERT_EQ(recorder.Texts().size(), 1u);
    EXPECT_EQ(recorder.Texts()[0], "打开串口失败，请检查！");
}

}  // namespace
