// What becomes of errors: an error that leaves a handler is reported once and the program goes
// on; the error-ignoring mode skips only the failing step; the notice does not pile up.

#include "toolkit/Dispatch.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <vector>

namespace
{

TEST(ToolkitErrors, AnErrorLeavingAHandlerIsReportedWithItsNumberAndTheRestDoesNotRun)
{
    std::vector<std::pair<std::string, int>> seen;
    // Records the handler name and error number that dispatch passes on instead of showing
    // anything. It is cleared before the checks so it cannot outlive the vector it writes to.
    tk::setErrorReporter(
        [&](const char* source, const tk::Error& e) { seen.emplace_back(source, e.number()); });
    bool after = false;
    tk::dispatch("List1_Click", [&] {
        tk::raise(tk::err::FileNotFound, QStringLiteral("File not found"));
        after = true;
    });
    // A standard exception, not a tk::Error, is also caught by dispatch and reported under its
    // handler's name.
    tk::dispatch("Other_Click", [] { throw std::runtime_error("boom"); });
    tk::setErrorReporter({});
    EXPECT_FALSE(after);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("List1_Click"), tk::err::FileNotFound));
    EXPECT_EQ(seen[1].first, "Other_Click");
}

TEST(ToolkitErrors, ResumeNextSkipsOnlyTheFailingStep)
{
    std::vector<int> ran;
    // Each call runs one step, and an error ends only that step: 99 is never pushed, yet the steps
    // before and after still run.
    tk::ResumeNext resume;
    resume([&] { ran.push_back(1); });
    resume([&] {
        tk::raise(tk::err::InvalidPropertyArrayIndex, QStringLiteral("Invalid index"));
        ran.push_back(99);
    });
    resume([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(ToolkitErrors, OverflowOfASixteenBitValue)
{
    // The bounds are the signed 16-bit range: -32768 and 32767 pass through, and a value one
    // beyond either end raises Overflow.
    EXPECT_EQ(tk::toInteger(32767), 32767);
    EXPECT_EQ(tk::toInteger(-32768), -32768);
    for (long long v : {32768LL, -32769LL, 100000LL}) {
        try {
            tk::toInteger(v);
            ADD_FAILURE() << v << " did not overflow";
        } catch (const tk::Error& e) {
            EXPECT_EQ(e.number(), tk::err::Overflow);
        }
    }
}

TEST(ToolkitErrors, RepeatedErrorsShareOneNoticeThatDoesNotBlock)
{
    // stderr is captured around five failures of the same handler to check the text written for
    // them.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        tk::dispatch("Timer1_Timer", [] { tk::raise(tk::err::DeviceUnavailable, "gone"); });
    const std::string err = testing::internal::GetCapturedStderr();
    // Each error is written to stderr, naming the handler, the number and the description.
    EXPECT_NE(err.find("68"), std::string::npos);
    EXPECT_NE(err.find("Timer1_Timer"), std::string::npos);
    EXPECT_NE(err.find("gone"), std::string::npos);
    // The five errors must share one visible notice, which is not modal, so the loop never waited
    // on it, and whose informative text includes the count 5.
    int notices = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            ++notices;
            EXPECT_FALSE(box->isModal());
            EXPECT_TRUE(box->informativeText().contains(QLatin1String("5")));
        }
    EXPECT_EQ(notices, 1);
}

} // namespace
