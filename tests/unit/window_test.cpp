// Steering the window with the keys and measuring its real motion from frame to frame, on
// windowing systems that carry moves out, clamp them, refuse them or report them late.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "blocks.h"
#include "raylib_double.h"
#include "shell.h"
#include "window_motion.h"

int TryumelMain(void);  // the program's main, renamed for the tests by the build

namespace
{
    using Calls = std::vector<std::string>;
    using Keys = std::set<int>;
    using raylibDouble::Place;

    // Opens the double's window where the windowing system has it, at 1 ×, and starts following it.
    void OpenWindowAndFollowIt(void)
    {
        InitWindow(SCREEN_WIDTH, SCREEN_HEIGHT, WINDOW_TITLE);
        FollowPixelScale(1);
        StartMeasuringWindowMotion();
        raylibDouble::calls.clear();
        raylibDouble::windowing.roundTrips = 0;
    }

    TEST(MeasureWindowDelta, ReportsTheMoveSinceTheLastMeasurementFrameByFrame)
    {
        raylibDouble::Reset();
        OpenWindowAndFollowIt();

        struct Frame { Place position; Vector2 delta; const char *what; };
        const Frame frames[] = {
            { { 100, 50 }, { 0.0f, 0.0f }, "still" },
            { { 103, 50 }, { 3.0f, 0.0f }, "one step right" },
            { { 103, 50 }, { 0.0f, 0.0f }, "still again: the last move is not counted twice" },
            { { 100, 52 }, { -3.0f, 2.0f }, "left and down" },
            { { -1820, 3052 }, { -1920.0f, 3000.0f }, "a jump off the desktop" },
            { { 16777216, 0 }, { 16779036.0f, -3052.0f }, "far away: single precision, as the blocks use it" },
        };
        for (const Frame &frame : frames)
        {
            raylibDouble::MoveWindowByHand(frame.position.x, frame.position.y);
            EndDrawing();   // the library polls events: the move is reported

            const Vector2 delta = MeasureWindowDelta();

            EXPECT_EQ(delta.x, frame.delta.x) << frame.what;
            EXPECT_EQ(delta.y, frame.delta.y) << frame.what;
            EXPECT_EQ(LastWindowMotion().delta.x, frame.delta.x) << frame.what;
            EXPECT_EQ(LastWindowMotion().delta.y, frame.delta.y) << frame.what;
            EXPECT_EQ(LastWindowMotion().position.x, (float)frame.position.x) << frame.what;
            EXPECT_EQ(LastWindowMotion().position.y, (float)frame.position.y) << frame.what;
        }
        EXPECT_EQ(raylibDouble::windowing.roundTrips, 0) << "measuring waits for no answer of the windowing system";
    }

    TEST(SteerWindow, EachHeldRowAddsItsStepAndTheFrameAsksForTheSumOnce)
    {
        struct Case
        {
            const char *name;
            Keys keys;
            Calls requests;     // from (100, 50)
            Vector2 delta;
        };
        const Case cases[] = {
            { "Right alone", { KEY_RIGHT }, { "glfwSetWindowPos(103, 50)" }, { 3.0f, 0.0f } },
            { "D alone", { KEY_D }, { "glfwSetWindowPos(103, 50)" }, { 3.0f, 0.0f } },
            { "Left", { KEY_LEFT }, { "glfwSetWindowPos(97, 50)" }, { -3.0f, 0.0f } },
            { "W goes up", { KEY_W }, { "glfwSetWindowPos(100, 48)" }, { 0.0f, -2.0f } },
            { "Down", { KEY_DOWN }, { "glfwSetWindowPos(100, 52)" }, { 0.0f, 2.0f } },
            { "D with A: they cancel, nothing to ask", { KEY_D, KEY_A }, {}, { 0.0f, 0.0f } },
            { "Right with Down: one diagonal move", { KEY_RIGHT, KEY_DOWN }, { "glfwSetWindowPos(103, 52)" },
                { 3.0f, 2.0f } },
            { "D with Right: one row counts once", { KEY_D, KEY_RIGHT }, { "glfwSetWindowPos(103, 50)" },
                { 3.0f, 0.0f } },
            { "Up with S and A", { KEY_UP, KEY_S, KEY_A }, { "glfwSetWindowPos(97, 50)" }, { -3.0f, 0.0f } },
            { "all eight", { KEY_D, KEY_RIGHT, KEY_A, KEY_LEFT, KEY_W, KEY_UP, KEY_S, KEY_DOWN }, {},
                { 0.0f, 0.0f } },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            OpenWindowAndFollowIt();
            raylibDouble::keysDown = c.keys;

            SteerWindow();
            const Vector2 delta = MeasureWindowDelta();

            EXPECT_EQ(raylibDouble::CallsStartingWith("glfw"), c.requests);
            EXPECT_EQ(delta.x, c.delta.x);
            EXPECT_EQ(delta.y, c.delta.y);
        }
    }

    TEST(SteerWindow, NoOtherKeyMovesTheWindow)
    {
        const Keys steering = { KEY_D, KEY_RIGHT, KEY_A, KEY_LEFT, KEY_W, KEY_UP, KEY_S, KEY_DOWN };
        for (int key = 0; key <= KEY_KB_MENU; key++)
        {
            if (steering.count(key)) continue;
            raylibDouble::Reset();
            OpenWindowAndFollowIt();
            raylibDouble::keysDown = { key };

            SteerWindow();

            EXPECT_EQ(raylibDouble::calls, Calls{}) << "key code " << key;
        }
    }

    TEST(SteerWindow, TakesTheWindowOffTheDesktopWithoutHoldingItBack)
    {
        raylibDouble::Reset();
        raylibDouble::windowing.position = { -700, -1 };
        OpenWindowAndFollowIt();
        raylibDouble::keysDown = { KEY_LEFT, KEY_UP };

        SteerWindow();

        EXPECT_EQ(raylibDouble::CallsStartingWith("glfw"), Calls{ "glfwSetWindowPos(-703, -3)" });
    }

    // Frames with no key held, and what the windowing system measures in each: nothing but `moves`.
    std::vector<std::set<int>> Frames(int count)
    {
        return std::vector<std::set<int>>((size_t)count);
    }
    std::vector<Vector2> Deltas(int count, std::map<int, Vector2> moves = {})
    {
        std::vector<Vector2> deltas((size_t)count, Vector2{ 0.0f, 0.0f });
        for (const auto &[frame, delta] : moves) deltas[(size_t)frame] = delta;
        return deltas;
    }

    // The whole frame loop on windowing systems that behave as the desktops people use do. The
    // blocks must be shoved by the window's real motion only, once, and steering must start from
    // where the window really is.
    TEST(WindowMotion, TheFrameLoopMeasuresWhatTheWindowingSystemDidNeverWhatWasAsked)
    {
        using System = raylibDouble::WindowingSystem;
        using raylibDouble::Platform;
        using raylibDouble::MinimizeWindow;
        using raylibDouble::RestoreWindow;
        const Keys R = { KEY_RIGHT }, L = { KEY_LEFT }, none = {};
        const int wineReport = raylibDouble::RESTORE_REPORT_POLLS + 3;  // the frame that measures Wine's real place
        struct Case
        {
            const char *name;
            std::function<void(System &)> setUp;
            std::vector<Keys> keys;             // held in each frame
            std::map<int, std::function<void()>> desktop;   // what it does as the frame is presented
            std::vector<Vector2> deltas;        // measured in each frame presented
            Place end;                          // where the window really is at the end
            int minimizedFrames = 0;            // frames in which raylib knows it minimized, and pauses
            int loopFrames = 0;                 // of the program's own loop, when some run from a modal loop
            std::map<int, int> steps = {};      // frames that take more than one step, and how many
        };
        const Case cases[] = {
            { "obeys at once, as Windows does: each frame measures its own step",
                [](System &) {}, { R, R, none }, {},
                { { 3, 0 }, { 3, 0 }, { 0, 0 } }, { 106, 50 } },
            { "obeys and reports at the frame's event poll, as X11 does: measured a frame later",
                [](System &s) { s.reportDelay = 1; }, { R, R, none, none }, {},
                { { 0, 0 }, { 3, 0 }, { 3, 0 }, { 0, 0 } }, { 106, 50 } },
            { "clamped at the right edge, then Left moves the window back at once",
                [](System &s) { s.reportDelay = 1; s.allowedMax.x = 103; }, { R, R, R, L, none, none }, {},
                { { 0, 0 }, { 3, 0 }, { 0, 0 }, { 0, 0 }, { -3, 0 }, { 0, 0 } }, { 100, 50 } },
            { "refused: no displacement, whatever is held",
                [](System &s) { s.reportDelay = 1; s.refuses = true; }, { R, { KEY_RIGHT, KEY_DOWN }, L, none }, {},
                { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, { 100, 50 } },
            { "reported a frame late: one displacement, a frame later still",
                [](System &s) { s.reportDelay = 2; }, { R, none, none, none }, {},
                { { 0, 0 }, { 0, 0 }, { 3, 0 }, { 0, 0 } }, { 103, 50 } },
            { "moved by the desktop: one displacement, in the next frame",
                [](System &s) { s.reportDelay = 1; }, { none, none, none },
                { { 0, []() { raylibDouble::MoveWindowByHand(150, 80); } } },
                { { 0, 0 }, { 50, 30 }, { 0, 0 } }, { 150, 80 } },
            { "minimized and restored in place on X11, which reports no move: no displacement",
                [](System &s) { s.reportDelay = 1; }, Frames(6),
                { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ 100, 50 }); } } },
                Deltas(6), { 100, 50 }, 3 },
            { "minimized on Windows, which reports the parking place (-32000, -32000), and restored in place",
                [](System &s) { s.platform = Platform::Windows; }, { R, none, none, none, R, none },
                { { 1, MinimizeWindow }, { 3, []() { RestoreWindow({ 103, 50 }); } } },
                { { 3, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 3, 0 }, { 0, 0 } }, { 106, 50 }, 2 },
            { "minimized on Windows for longer than the wait for a restored window's place, restored in place",
                [](System &s) { s.platform = Platform::Windows; }, Frames(300),
                { { 0, MinimizeWindow }, { 290, []() { RestoreWindow({ 100, 50 }); } } },
                Deltas(300), { 100, 50 }, 290 },
            { "restored on Windows elsewhere: one displacement, measured once",
                [](System &s) { s.platform = Platform::Windows; }, Frames(6),
                { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ 300, 40 }); } } },
                Deltas(6, { { 4, { 200, -10 } } }), { 300, 40 }, 3 },
            { "restored under Wine, first reported off the monitor, then in place",
                [](System &s) { s.platform = Platform::Wine; }, Frames(wineReport + 2),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ 100, 50 }); } } },
                Deltas(wineReport + 2), { 100, 50 }, 2 },
            { "restored under Wine elsewhere: one displacement, once the real place is reported",
                [](System &s) { s.platform = Platform::Wine; }, Frames(wineReport + 2),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ 90, 70 }); } } },
                Deltas(wineReport + 2, { { wineReport, { -10, 20 } } }), { 90, 70 }, 2 },
            { "partly off the monitor when minimized under Wine, restored in place",
                [](System &s) { s.platform = Platform::Wine; s.position = { -650, 1000 }; }, Frames(wineReport + 2),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ -650, 1000 }); } } },
                Deltas(wineReport + 2), { -650, 1000 }, 2 },
            // 2 s is 240 frames after the restore at frame 2's poll, and one more for the clock's rounding.
            { "restored on Windows wholly off the monitor, elsewhere: the place is taken after 2 s, as one move",
                [](System &s) { s.platform = Platform::Windows; }, Frames(250),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ 5000, 50 }); } } },
                Deltas(250, { { 244, { 4900, 0 } } }), { 5000, 50 }, 2 },
            { "restored on Windows just past the monitor's right edge: not showing, taken after 2 s",
                [](System &s) { s.platform = Platform::Windows; }, Frames(250),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ 1920, 50 }); } } },
                Deltas(250, { { 244, { 1820, 0 } } }), { 1920, 50 }, 2 },
            { "restored on Windows wholly above the monitor, though less than its width: taken after 2 s",
                [](System &s) { s.platform = Platform::Windows; }, Frames(250),
                { { 0, MinimizeWindow }, { 2, []() { RestoreWindow({ 100, -400 }); } } },
                Deltas(250, { { 244, { 0, -450 } } }), { 100, -400 }, 2 },
            { "restored on Windows elsewhere, partly off the monitor's left edge: showing, one displacement at once",
                [](System &s) { s.platform = Platform::Windows; }, Frames(6),
                { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ -650, 50 }); } } },
                Deltas(6, { { 4, { -750, 0 } } }), { -650, 50 }, 3 },
            { "restored on Windows onto a second monitor, right of the first: showing, one displacement at once",
                [](System &s)
                {
                    s.platform = Platform::Windows;
                    raylibDouble::monitors.push_back({ { 1920, 0 }, 1280, 1024 });
                },
                Frames(6), { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ 2500, 100 }); } } },
                Deltas(6, { { 4, { 2400, 50 } } }), { 2500, 100 }, 3 },
            { "restored on Windows onto the second monitor, the first one reporting no video mode",
                [](System &s)
                {
                    s.platform = Platform::Windows;
                    raylibDouble::monitors = { { { 0, 0 }, 1920, 1080, false }, { { 1920, 0 }, 1280, 1024 } };
                },
                Frames(6), { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ 2500, 100 }); } } },
                Deltas(6, { { 4, { 2400, 50 } } }), { 2500, 100 }, 3 },
            { "restored in place on X11, then dragged off every monitor: measured at once, no monitor asked about",
                [](System &s) { s.reportDelay = 1; }, Frames(8),
                { { 0, MinimizeWindow }, { 3, []() { RestoreWindow({ 100, 50 }); } },
                  { 5, []() { raylibDouble::MoveWindowByHand(5000, 50); } } },
                Deltas(8, { { 6, { 4900, 0 } } }), { 5000, 50 }, 3 },
            // Windows holds the thread in a modal loop while the title bar is dragged or the window
            // menu is open. The loop begins in frame 1's event poll; frames 2 on run from it, one
            // every 1/120 s, until it ends; then the program's own loop goes on.
            { "dragged on Windows: frames go on in the modal loop, each measuring the moves since the last",
                [](System &s) { s.platform = Platform::Windows; }, Frames(2 + 12 + 2),
                { { 1, []() { raylibDouble::HoldInModalLoop(0.095, { { 0.005, Place{ 110, 50 } },
                    { 0.021, Place{ 120, 50 } }, { 0.038, Place{ 130, 50 } }, { 0.054, Place{ 140, 50 } } }); } } },
                Deltas(16, { { 3, { 10, 0 } }, { 5, { 10, 0 } }, { 7, { 10, 0 } }, { 9, { 10, 0 } } }), { 140, 50 }, 0,
                4 },
            { "the window menu open on Windows for a second: 120 frames in the modal loop",
                [](System &s) { s.platform = Platform::Windows; }, Frames(2 + 120 + 1),
                { { 1, []() { raylibDouble::HoldInModalLoop(0.995); } } }, Deltas(123), { 100, 50 }, 0, 3 },
            { "Right held through two modal loops on Windows, one soon after the other: a step a frame, 3 px each",
                [](System &s) { s.platform = Platform::Windows; }, std::vector<Keys>(2 + 6 + 2 + 6 + 1, R),
                { { 1, []() { raylibDouble::HoldInModalLoop(0.045); } },
                  { 9, []() { raylibDouble::HoldInModalLoop(0.045); } } },
                std::vector<Vector2>(17, Vector2{ 3, 0 }), { 151, 50 }, 0, 5 },
            // Frames at 0, 8 and 17 ms; the loop busy from 20 to 70 ms; then frames at 70 ms, with
            // the 6 steps due, and at 79 and 87 ms, as the waits for them end on whole milliseconds.
            { "Right held on Windows while the modal loop is busy for a while: the steps due, then one a frame",
                [](System &s) { s.platform = Platform::Windows; }, std::vector<Keys>(2 + 6 + 1, R),
                { { 1, []() { raylibDouble::HoldInModalLoop(0.093, { { 0.020, std::nullopt, 0.050 } }); } } },
                std::vector<Vector2>(9, Vector2{ 3, 0 }), { 100 + 3 * (2 + 11 + 1), 50 }, 0, 3, { { 5, 6 } } },
            { "the window menu of a minimized window open on Windows: no frame while it is minimized",
                [](System &s) { s.platform = Platform::Windows; }, Frames(6),
                { { 0, MinimizeWindow }, { 2, []() { raylibDouble::HoldInModalLoop(0.5); } },
                  { 3, []() { RestoreWindow({ 100, 50 }); } } },
                Deltas(6), { 100, 50 }, 3 },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            raylibDouble::recording = false;
            c.setUp(raylibDouble::windowing);
            raylibDouble::askedToOpenAt = raylibDouble::windowing.position;
            raylibDouble::framesBeforeClose = c.loopFrames ? c.loopFrames : (int)c.keys.size();
            raylibDouble::keysDown = c.keys[0];
            std::vector<Vector2> deltas;
            std::vector<int> roundTrips;
            std::vector<int> rectangles;    // drawn in each frame presented
            int minimizedFrames = 0;
            raylibDouble::onSwapScreenBuffer = [&]()
            {
                const int frame = (int)deltas.size();
                deltas.push_back(LastWindowMotion().delta);
                rectangles.push_back(raylibDouble::rectanglesDrawn);
                raylibDouble::rectanglesDrawn = 0;
                minimizedFrames += raylibDouble::libraryMinimized;
                roundTrips.push_back(raylibDouble::windowing.roundTrips);
                raylibDouble::windowing.roundTrips = 0;
                if (c.desktop.count(frame)) c.desktop.at(frame)();
                if (frame + 1 < (int)c.keys.size()) raylibDouble::keysDown = c.keys[frame + 1];
            };

            TryumelMain();

            ASSERT_EQ(deltas.size(), c.deltas.size());
            for (size_t f = 0; f < deltas.size(); f++)
            {
                EXPECT_EQ(deltas[f].x, c.deltas[f].x) << "frame " << f;
                EXPECT_EQ(deltas[f].y, c.deltas[f].y) << "frame " << f;
                // One a step, for the move it asks for; the first frame's count includes the one
                // read at start-up.
                const int steps = c.steps.count((int)f) ? c.steps.at((int)f) : 1;
                EXPECT_LE(roundTrips[f], f == 0 ? 2 : steps) << "frame " << f << ": answers waited for";
                // The blocks once, where the frame's last step left them, however many it took.
                EXPECT_EQ(rectangles[f], BLOCK_COUNT) << "frame " << f << ": rectangles drawn";
            }
            EXPECT_EQ(raylibDouble::framesInsideFrames, 0) << "a frame ran inside another";
            EXPECT_EQ(raylibDouble::windowing.position, c.end);
            EXPECT_EQ(raylibDouble::libraryWindowPosition, c.end) << "raylib's own record was left behind";
            EXPECT_EQ(minimizedFrames, c.minimizedFrames) << "raylib's own record of the minimizing was left behind";
            EXPECT_FALSE(raylibDouble::libraryMinimized) << "raylib's own record was left minimized";
        }
    }

    // Where the window opens. The library asks for it centred; some desktops carry that out at
    // once, some a moment later, and some place the window themselves and may never say where.
    // Whichever, the placing shoves no block, and a later move is measured from the real place.
    TEST(FollowWindowPosition, StartsWhereTheDesktopHasPlacedTheWindow)
    {
        struct Case
        {
            const char *name;
            std::function<void()> opening;  // what the desktop has done when the library returns
            bool centredLater;              // whether it puts the window where asked 12 ms on
            Place start;
            int waits;
        };
        const Case cases[] = {
            { "where it was asked to, at once", []() {}, false, { 100, 50 }, 0 },
            { "first placed its own way, then where asked, a moment later (GNOME as Xwayland starts)",
                []() { raylibDouble::MoveWindowByHand(99, -122); }, true, { 100, 50 }, 3 },
            { "first at the asked x but another y, then where asked, a moment later",
                []() { raylibDouble::MoveWindowByHand(100, -122); }, true, { 100, 50 }, 3 },
            { "placed by the desktop its own way and never reported (weston)",
                []() { raylibDouble::windowing.position = { 65, 255 }; }, false, { 65, 255 }, 19 },
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE(c.name);
            raylibDouble::Reset();
            c.opening();
            // Tied to the clock, not to the program's waits: a program that stops waiting too soon
            // meets the move in its first frames, as a shove.
            if (c.centredLater) raylibDouble::At(0.012, []() { raylibDouble::MoveWindowByHand(100, 50); });
            raylibDouble::framesBeforeClose = 3;
            std::vector<Vector2> deltas;
            raylibDouble::onEndDrawing = [&deltas]()
            {
                deltas.push_back(LastWindowMotion().delta);
                if (deltas.size() == 2) raylibDouble::MoveWindowByHand(raylibDouble::windowing.position.x + 100,
                                                                       raylibDouble::windowing.position.y);
            };

            TryumelMain();

            ASSERT_EQ(deltas.size(), 3u);
            EXPECT_EQ(deltas[0].x, 0.0f);
            EXPECT_EQ(deltas[1].x, 0.0f) << "the window's placing shoved the blocks";
            EXPECT_EQ(deltas[1].y, 0.0f) << "the window's placing shoved the blocks";
            EXPECT_EQ(deltas[2].x, 100.0f) << "a drag measured from the wrong place";
            EXPECT_EQ(deltas[2].y, 0.0f);
            EXPECT_EQ(LastWindowMotion().position.x, (float)c.start.x + 100.0f);
            EXPECT_EQ(LastWindowMotion().position.y, (float)c.start.y);
            const size_t waits = raylibDouble::CallsStartingWith("WaitTime(0.005)").size();
            EXPECT_EQ(waits, (size_t)c.waits) << "0.1 s at most in all";
        }
    }
}
