// main() of every desktop test program: joins the desktop session that the CTest fixture started
// and leaves a screenshot of the whole screen in the artifacts folder for each failing case.

#include "DesktopSession.h"

#include <gtest/gtest.h>

namespace
{

class ScreenshotOnFailure : public ::testing::EmptyTestEventListener
{
    // At the end of a failing case: the screen as the case left it.
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (!info.result()->Failed())
            return;
        const auto file = desk::artifactsDir() /
                          (std::string(info.test_suite_name()) + "." + info.name() + ".png");
        if (desk::screenshot(file))
            std::cerr << "screenshot: " << file.string() << "\n";
    }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!desk::loadSession())
        return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
    return RUN_ALL_TESTS();
}
