// Helpers for tests of the headless windows: a window that goes with the object owning
// it, and a fixture that runs each test on a virtual clock of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "qbwin/clock.h"
#include "qbwin/dialog.h"
#include "qbwin/ui_automation.h"
#include "qbwin/window.h"

namespace qbtest {

// Creates the window (DefWindowProc when `proc` is empty) and destroys it with the object,
// unless it is gone already.
class ScopedWindow {
public:
    explicit ScopedWindow(qbwin::WindowProc proc = {}, const qbwin::WindowOptions& options = {})
        : hwnd_(qbwin::CreateWindow(std::move(proc), options))
    {
    }
    ~ScopedWindow()
    {
        if (qbwin::IsWindow(hwnd_))
            qbwin::DestroyWindow(hwnd_);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    qbwin::HWND hwnd() const { return hwnd_; }

private:
    qbwin::HWND hwnd_;
};

// Base fixture: timers and the message loop run on virtual time.
class VirtualTimeTest : public ::testing::Test {
protected:
    qbwin::VirtualClock clock_;
    qbwin::ScopedClock useClock_{clock_};
};

// A scripted step for EXPECT_TRUE / ASSERT_TRUE: its failure says what was on screen.
inline ::testing::AssertionResult Step(const qbwin::StepResult& step)
{
    if (step)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << step.failure;
}

// A dialog template from its source text; a source that does not read fails the test.
inline qbwin::DialogTemplate Template(std::string_view source)
{
    qbwin::DialogTemplate dialog;
    std::string error;
    if (!qbwin::ParseDialogTemplate(source, dialog, error))
        ADD_FAILURE() << "template does not read: " << error;
    return dialog;
}

}  // namespace qbtest
