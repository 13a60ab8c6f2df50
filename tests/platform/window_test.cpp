#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qbwin/clock.h"
#include "qbwin/gdi.h"
#include "qbwin/window.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

using Reaction = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

std::string Describe(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_CREATE: return "create";
    case WM_DESTROY: return "destroy";
    case WM_NCDESTROY: return "ncdestroy";
    case WM_PAINT: return "paint";
    case WM_ERASEBKGND: return "erase";
    case WM_SHOWWINDOW: return wParam ? "show" : "hide";
    case WM_SETTEXT: return "settext";
    case WM_KEYDOWN: return "key " + std::to_string(wParam);
    case WM_TIMER: return "timer " + std::to_string(wParam) + " @" + std::to_string(CurrentClock().Now().count());
    default:
        if (message >= WM_USER)
            return "user+" + std::to_string(message - WM_USER) + (wParam ? " " + std::to_string(wParam) : "");
        return "msg " + std::to_string(message);
    }
}

// A window that writes each message it gets to a shared log, then lets `react` answer
// (DefWindowProc when it has nothing to say: it returns -2).
class Window : public qbtest::ScopedWindow {
public:
    Window(std::string name, std::vector<std::string>& log, Reaction react = {}, WindowOptions options = {})
        : ScopedWindow(
              [name, &log, react](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                  log.push_back(name + " " + Describe(message, wParam));
                  const LRESULT answer = react ? react(hwnd, message, wParam, lParam) : -2;
                  return answer == -2 ? DefWindowProc(hwnd, message, wParam, lParam) : answer;
              },
              options)
    {
    }
};

// Runs every test on virtual time and leaves no quit flag or stray message behind.
class WindowTest : public qbtest::VirtualTimeTest {
protected:
    ~WindowTest() override
    {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessage(&msg, PM_REMOVE); ++i) {
        }
    }

    // Dispatches whatever is there now, without waiting; WM_QUIT is logged, not dispatched.
    void Drain()
    {
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                log_.push_back("quit " + std::to_string(msg.wParam));
            else
                DispatchMessage(msg);
        }
    }

    std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

TEST_F(WindowTest, CreationAndDestructionFollowThePlatformsOrder)
{
    LPARAM seenParam = 0;
    Window parent("p", log_, [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_CREATE)
            seenParam = reinterpret_cast<const CreateStruct*>(lParam)->createParam;
        return -2;
    }, {.text = "Parent", .createParam = 42});
    Window child("c", log_, {}, {.parent = parent.hwnd(), .id = 7});
    Window grandchild("g", log_, {}, {.parent = child.hwnd()});
    Window owned("o", log_, {}, {.owner = parent.hwnd()});
    EXPECT_EQ(seenParam, 42);
    EXPECT_EQ(GetParent(child.hwnd()), parent.hwnd());
    EXPECT_EQ(GetParent(owned.hwnd()), parent.hwnd());
    EXPECT_EQ(GetOwner(owned.hwnd()), parent.hwnd());
    EXPECT_EQ(GetDlgItem(parent.hwnd(), 7), child.hwnd());
    EXPECT_FALSE(GetDlgItem(parent.hwnd(), 8));
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);

    log_.clear();
    EXPECT_TRUE(DestroyWindow(parent.hwnd()));
    EXPECT_EQ(log_, (Log{"o destroy", "o ncdestroy", "p destroy", "c destroy", "g destroy", "g ncdestroy",
                         "c ncdestroy", "p ncdestroy"}));
    for (HWND gone : {parent.hwnd(), child.hwnd(), grandchild.hwnd(), owned.hwnd()})
        EXPECT_FALSE(IsWindow(gone));
}

TEST_F(WindowTest, CreationFailsWhenTheProcedureRefusesOrDestroysTheWindow)
{
    Window refused("r", log_, [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == WM_CREATE ? -1 : -2;
    });
    EXPECT_FALSE(refused.hwnd());
    EXPECT_EQ(log_, (Log{"r create", "r destroy", "r ncdestroy"}));

    log_.clear();
    Window selfDestroyed("s", log_, [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_CREATE)
            DestroyWindow(hwnd);
        return -2;
    });
    EXPECT_FALSE(selfDestroyed.hwnd());
    EXPECT_EQ(log_, (Log{"s create", "s destroy", "s ncdestroy"}));
}

TEST_F(WindowTest, StaleAndForgedHandlesFailWithTheWindowHandleError)
{
    HWND stale;
    {
        Window gone("x", log_);
        stale = gone.hwnd();
    }
    Window reused("y", log_);  // likely takes the freed slot, with a new generation
    ASSERT_NE(reused.hwnd(), stale);
    const HWND forged{0xBEEF1234u};

    for (HWND bad : {stale, forged}) {
        SCOPED_TRACE(bad.value);
        const auto expectError = [](bool failed) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
            SetLastError(0);
        };
        expectError(!IsWindow(bad) && SendMessage(bad, WM_USER, 0, 0) == 0);
        expectError(!PostMessage(bad, WM_USER, 0, 0));
        expectError(!PostInputMessage(bad, WM_KEYDOWN, VK_RETURN, 0));
        expectError(SetTimer(bad, 1, 10) == 0);
        expectError(!KillTimer(bad, 1));
        expectError(!DestroyWindow(bad));
        expectError(!SetWindowText(bad, "t"));
        expectError(GetWindowText(bad).empty());
        expectError(SetWindowLongPtr(bad, GWLP_USERDATA, 5) == 0);
        expectError(!InvalidateRect(bad) && !UpdateWindow(bad));
        expectError(RunModalLoop(bad).exit == LoopExit::Invalid);
        expectError(!EndModalLoop(bad, 1));
        expectError(!CreateWindow({}, {.parent = bad}) && !CreateWindow({}, {.owner = bad}));
    }
    EXPECT_TRUE(IsWindow(reused.hwnd()));
    EXPECT_EQ(log_, (Log{"x create", "x destroy", "x ncdestroy", "y create"}));
}

TEST_F(WindowTest, TextAndUserData)
{
    Window w("w", log_, {}, {.text = "first", .id = 3});
    EXPECT_EQ(GetWindowText(w.hwnd()), "first");
    EXPECT_TRUE(SetWindowText(w.hwnd(), "second"));
    EXPECT_EQ(GetWindowText(w.hwnd()), "second");
    EXPECT_EQ(log_.back(), "w settext");

    EXPECT_EQ(SetWindowLongPtr(w.hwnd(), GWLP_USERDATA, 99), 0);
    EXPECT_EQ(SetWindowLongPtr(w.hwnd(), GWLP_USERDATA, 100), 99);
    EXPECT_EQ(GetWindowLongPtr(w.hwnd(), GWLP_USERDATA), 100);
    EXPECT_EQ(GetWindowLongPtr(w.hwnd(), GWLP_ID), 3);
    EXPECT_EQ(GetWindowLongPtr(w.hwnd(), -4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, QueueDeliversByPriorityAndPostedMessagesInOrder)
{
    Window w("w", log_);
    SetTimer(w.hwnd(), 1, 10);
    clock_.Advance(Millis(10));
    InvalidateRect(w.hwnd());
    PostInputMessage(w.hwnd(), WM_KEYDOWN, VK_RETURN, 0);
    PostQuitMessage(7);
    for (WPARAM i = 1; i <= 3; ++i)
        PostMessage(w.hwnd(), WM_USER + 1, i, 0);
    log_.clear();

    Drain();
    EXPECT_EQ(log_, (Log{"w user+1 1", "w user+1 2", "w user+1 3", "quit 7", "w key 13", "w paint", "w erase", "w timer 1 @10"}));
}

// A window that appears is due for painting, with its visible children; painting erases
// first, once per invalidation, before the window draws.
TEST_F(WindowTest, WindowThatAppearsIsPaintedAndErasedFirst)
{
    Window top("top", log_, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_PAINT)
            return -2;
        PAINTSTRUCT paint;
        EXPECT_TRUE(BeginPaint(hwnd, &paint));
        log_.push_back("top draws");
        EXPECT_TRUE(EndPaint(hwnd, &paint));
        return 0;
    });
    WindowOptions visibleChild;
    visibleChild.parent = top.hwnd();
    visibleChild.style = WS_CHILD | WS_VISIBLE;
    Window child("child", log_, {}, visibleChild);
    WindowOptions hiddenChild;
    hiddenChild.parent = top.hwnd();
    hiddenChild.style = WS_CHILD;
    Window hidden("hidden", log_, {}, hiddenChild);
    log_.clear();
    Drain();
    EXPECT_EQ(log_, (Log{})) << "nothing is painted while the top window is hidden";

    ShowWindow(top.hwnd(), SW_SHOW);
    Drain();
    EXPECT_EQ(log_, (Log{"top show", "top paint", "top erase", "top draws", "child paint", "child erase"}));

    log_.clear();
    InvalidateRect(top.hwnd());
    Drain();
    EXPECT_EQ(log_, (Log{"top paint", "top erase", "top draws"}));

    log_.clear();
    WindowOptions shown;
    shown.style = WS_VISIBLE;
    Window appears("new", log_, {}, shown);
    ShowWindow(top.hwnd(), SW_SHOW);  // already shown: nothing is due
    Drain();
    EXPECT_EQ(log_, (Log{"new create", "new paint", "new erase"}));
}

TEST_F(WindowTest, PaintStaysUntilValidatedAndUpdateSendsItAtOnce)
{
    int paints = 0;
    Window w("w", log_, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_PAINT && ++paints == 2)
            ValidateRect(hwnd);
        return message == WM_PAINT ? 0 : -2;  // the first paint leaves the window invalid
    });
    InvalidateRect(w.hwnd());
    Drain();
    EXPECT_EQ(paints, 2);

    EXPECT_TRUE(UpdateWindow(w.hwnd()));  // valid: nothing sent
    InvalidateRect(w.hwnd());
    EXPECT_TRUE(UpdateWindow(w.hwnd()));
    EXPECT_EQ(paints, 3);
}

TEST_F(WindowTest, SendMessageRunsAtOnceAndReentersFromHandlers)
{
    HWND a{}, b{};
    Window first("a", log_, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1)
            return SendMessage(b, WM_USER + 2, 0, 0) + 1;
        return message == WM_USER + 3 ? 100 : -2;
    });
    Window second("b", log_, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == WM_USER + 2 ? SendMessage(a, WM_USER + 3, 0, 0) + 10 : -2;
    });
    a = first.hwnd();
    b = second.hwnd();
    log_.clear();

    EXPECT_EQ(SendMessage(a, WM_USER + 1, 0, 0), 111);
    EXPECT_EQ(log_, (Log{"a user+1", "b user+2", "a user+3"}));

    // Sent from the handler of a posted message: ahead of what was posted after it.
    log_.clear();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 9, 0, 0);
    Drain();
    EXPECT_EQ(log_, (Log{"a user+1", "b user+2", "a user+3", "b user+9"}));
}

TEST_F(WindowTest, PeekWithoutRemovingLeavesMessagesAndTimers)
{
    Window w("w", log_);
    PostMessage(w.hwnd(), WM_USER, 5, 0);
    SetTimerOnce(w.hwnd(), 2, 10);
    MSG msg;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
        EXPECT_EQ(msg.message, WM_USER);
        EXPECT_EQ(msg.wParam, 5u);
    }
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, PM_NOREMOVE));  // the timer is not due yet
    clock_.Advance(Millis(10));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
        EXPECT_EQ(msg.message, WM_TIMER);
    }
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));  // a one-shot timer is gone once taken
}

TEST_F(WindowTest, TimersFireAtExactVirtualTimes)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> start;
        std::size_t fires;
        Log expected;
    } cases[] = {
        {"one shot", [](HWND w) { SetTimerOnce(w, 1, 25); }, 1, {"w timer 1 @25"}},
        {"repeating", [](HWND w) { SetTimer(w, 1, 10); }, 3, {"w timer 1 @10", "w timer 1 @20", "w timer 1 @30"}},
        {"below the minimum", [](HWND w) { SetTimerOnce(w, 1, 5); }, 1, {"w timer 1 @10"}},
        {"two ids by due time", [](HWND w) { SetTimer(w, 1, 30); SetTimer(w, 2, 20); }, 3,
         {"w timer 2 @20", "w timer 1 @30", "w timer 2 @40"}},
        {"replaced before due", [](HWND w) { SetTimer(w, 1, 100); SetTimerOnce(w, 1, 40); }, 1, {"w timer 1 @40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        ScopedClock use(clock);
        Log log;
        Window w("w", log);
        log.clear();
        c.start(w.hwnd());
        EXPECT_TRUE(SpinUntil([&] { return log.size() == c.fires; }));
        // Nothing more within a second: the one-shot timers are gone.
        if (c.fires == 1) {
            EXPECT_FALSE(SpinUntil([&] { return log.size() > 1; }, {.timeout = Millis(1000)}));
        }
        log.resize(std::min(log.size(), c.fires));
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(WindowTest, SetTimerAgainRestartsTheIntervalAndKillTimerStopsIt)
{
    Window w("w", log_);
    log_.clear();
    EXPECT_EQ(SetTimer(w.hwnd(), 1, 100), 1u);
    clock_.Advance(Millis(30));
    EXPECT_EQ(SetTimer(w.hwnd(), 1, 50), 1u);
    EXPECT_TRUE(SpinUntil([&] { return log_.size() == 2; }));
    EXPECT_EQ(log_, (Log{"w timer 1 @80", "w timer 1 @130"}));

    EXPECT_TRUE(KillTimer(w.hwnd(), 1));
    EXPECT_FALSE(KillTimer(w.hwnd(), 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SpinUntil([&] { return log_.size() > 2; }));
    EXPECT_EQ(clock_.Now(), Millis(130));  // nothing left to wait for: no time passed
}

TEST_F(WindowTest, LateTimerIsCoalescedAndKeepsItsPhase)
{
    Window w("w", log_);
    log_.clear();
    SetTimer(w.hwnd(), 1, 10);
    clock_.Advance(Millis(35));  // three intervals missed: one WM_TIMER
    Drain();
    EXPECT_EQ(log_, (Log{"w timer 1 @35"}));
    EXPECT_TRUE(SpinUntil([&] { return log_.size() == 2; }));
    EXPECT_EQ(log_.back(), "w timer 1 @40");
}

TEST_F(WindowTest, DestroyedWindowLosesItsMessagesAndTimers)
{
    Window survivor("s", log_);
    auto doomed = std::make_unique<Window>("d", log_, [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY)
            PostMessage(hwnd, WM_USER + 2, 0, 0);  // still valid here, dropped with the window
        return -2;
    });
    const HWND d = doomed->hwnd();
    PostMessage(d, WM_USER + 1, 0, 0);
    PostInputMessage(d, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessage(survivor.hwnd(), WM_USER + 3, 0, 0);
    InvalidateRect(d);
    SetTimer(d, 1, 10);
    SetTimerOnce(d, 2, 20);
    doomed.reset();
    log_.clear();

    Drain();
    EXPECT_EQ(log_, (Log{"s user+3"}));
    EXPECT_FALSE(SpinUntil([&] { return log_.size() > 1; }));
    EXPECT_EQ(clock_.Now(), Millis(0));
}

TEST_F(WindowTest, ProcedureMayDestroyItsOwnWindowMidHandler)
{
    std::string after;
    Window w("w", log_, [&after](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message != WM_USER)
            return -2;
        DestroyWindow(hwnd);
        after = "still running";  // the procedure's captures outlive the window
        return 5;
    });
    EXPECT_EQ(SendMessage(w.hwnd(), WM_USER, 0, 0), 5);
    EXPECT_EQ(after, "still running");
    EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST_F(WindowTest, ModalLoopsNestFromHandlersAndEndOneAtATime)
{
    HWND outer{}, inner{};
    Window innerWindow("in", log_, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            EndModalLoop(hwnd, 22);
        }
        return -2;
    });
    Window outerWindow("out", log_, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1) {
            SetTimerOnce(inner, 1, 25);
            const ModalResult r = RunModalLoop(inner);
            log_.push_back("inner ended " + std::to_string(r.result) + " @" + std::to_string(clock_.Now().count()));
            PostMessage(hwnd, WM_USER + 2, 0, 0);  // the outer loop still runs
        } else if (message == WM_USER + 2) {
            EndModalLoop(hwnd, 11);
        }
        return -2;
    });
    outer = outerWindow.hwnd();
    inner = innerWindow.hwnd();
    log_.clear();

    PostMessage(outer, WM_USER + 1, 0, 0);
    const ModalResult r = RunModalLoop(outer);
    EXPECT_EQ(r.exit, LoopExit::Ended);
    EXPECT_EQ(r.result, 11);
    EXPECT_EQ(log_, (Log{"out user+1", "in timer 1 @25", "inner ended 22 @25", "out user+2"}));
}

TEST_F(WindowTest, OuterLoopEndedFromInsideReturnsAfterTheInnerOne)
{
    HWND outer{}, inner{};
    Window innerWindow("in", log_, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 2) {
            EndModalLoop(outer, 1);
            PostMessage(hwnd, WM_USER + 3, 0, 0);  // inner goes on after the outer was ended
        } else if (message == WM_USER + 3) {
            PostMessage(outer, WM_USER + 9, 0, 0);  // left for later: the outer loop ends first
            EndModalLoop(hwnd, 2);
        }
        return -2;
    });
    Window outerWindow("out", log_, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1) {
            PostMessage(inner, WM_USER + 2, 0, 0);
            log_.push_back("inner " + std::to_string(RunModalLoop(inner).result));
        }
        return -2;
    });
    outer = outerWindow.hwnd();
    inner = innerWindow.hwnd();
    log_.clear();

    PostMessage(outer, WM_USER + 1, 0, 0);
    EXPECT_EQ(RunModalLoop(outer).result, 1);
    EXPECT_EQ(log_, (Log{"out user+1", "in user+2", "in user+3", "inner 2"}));
    Drain();
    EXPECT_EQ(log_.back(), "out user+9");
}

TEST_F(WindowTest, ModalLoopEndsOnEarlyEndDestructionQuitAndStarvation)
{
    Window early("e", log_, [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_CREATE)
            EndModalLoop(hwnd, 3);
        return -2;
    });
    const ModalResult ended = RunModalLoop(early.hwnd());
    EXPECT_EQ(ended.exit, LoopExit::Ended);
    EXPECT_EQ(ended.result, 3);

    Window closing("c", log_);
    PostMessage(closing.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(RunModalLoop(closing.hwnd()).exit, LoopExit::Destroyed);

    // WM_QUIT in an inner loop reaches every loop out to GetMessage.
    Window inner("i", log_);
    Window outer("o", log_, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER) {
            PostQuitMessage(4);
            log_.push_back(RunModalLoop(inner.hwnd()).exit == LoopExit::Quit ? "inner quit" : "inner other");
        }
        return -2;
    });
    log_.clear();
    PostMessage(outer.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(RunModalLoop(outer.hwnd()).exit, LoopExit::Quit);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg), 0);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(log_, (Log{"o user+0", "inner quit"}));

    EXPECT_EQ(RunModalLoop(outer.hwnd()).exit, LoopExit::Starved);
    EXPECT_EQ(GetMessage(&msg), -1);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(WindowTest, BoundedWaitsFailInsteadOfHanging)
{
    Window w("w", log_);
    log_.clear();
    const auto never = [] { return false; };
    EXPECT_FALSE(SpinUntil(never));  // nothing to do at all

    SetTimer(w.hwnd(), 1, 10);
    EXPECT_FALSE(SpinUntil(never, {.steps = 4}));
    EXPECT_EQ(log_.size(), 4u);

    log_.clear();
    const Millis start = clock_.Now();
    EXPECT_FALSE(SpinUntil(never, {.steps = 1000, .timeout = Millis(100)}));
    EXPECT_EQ(clock_.Now() - start, Millis(100));
    EXPECT_EQ(log_.size(), 10u);
}

TEST(WindowVirtualClock, HorizonStopsATimerNobodyKills)
{
    VirtualClock clock(Millis(50));
    ScopedClock use(clock);
    Log log;
    Window w("w", log);
    SetTimer(w.hwnd(), 1, 10);
    EXPECT_EQ(RunModalLoop(w.hwnd()).exit, LoopExit::Starved);
    EXPECT_EQ(clock.Now(), Millis(50));
    EXPECT_EQ(log.back(), "w timer 1 @50");
}

TEST(WindowRealTime, PostsFromOtherThreadsWakeTheLoopInOrder)
{
    std::atomic<int> received = 0;
    std::vector<WPARAM> fromFirst, fromSecond;
    const HWND w = CreateWindow([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 1 || message == WM_USER + 2) {
            (message == WM_USER + 1 ? fromFirst : fromSecond).push_back(wParam);
            ++received;
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    ASSERT_TRUE(w);
    constexpr int kEach = 200;
    const auto poster = [w](UINT message) {
        return std::thread([w, message] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the loop is asleep by then
            for (int i = 0; i < kEach; ++i)
                PostMessage(w, message, static_cast<WPARAM>(i), 0);
        });
    };
    std::thread first = poster(WM_USER + 1), second = poster(WM_USER + 2);
    const bool all = SpinUntil([&] { return received == 2 * kEach; }, {.steps = 10 * kEach, .timeout = Millis(10000)});
    first.join();
    second.join();
    EXPECT_TRUE(all);
    std::vector<WPARAM> expected(kEach);
    for (int i = 0; i < kEach; ++i)
        expected[i] = static_cast<WPARAM>(i);
    EXPECT_EQ(fromFirst, expected);
    EXPECT_EQ(fromSecond, expected);
    DestroyWindow(w);
}

TEST(WindowRealTime, TimerWakesASleepingLoop)
{
    Log log;
    Window w("w", log);
    SetTimerOnce(w.hwnd(), 1, 20);
    EXPECT_TRUE(SpinUntil([&] { return log.size() == 2; }, {.steps = 100, .timeout = Millis(10000)}));
}

}  // namespace
