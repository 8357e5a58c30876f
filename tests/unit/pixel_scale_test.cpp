// The window on a sharp screen: 700 × 300 of the toy's pixels, each a square of whole screen
// pixels, steered and shoved in the toy's pixels, through the real entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "raylib_double.h"
#include "shell.h"
#include "window_motion.h"

// Called as a plain function, so one process can run the program several times; what it keeps
// between runs stays, while Reset() puts back the double's side only.
int TryumelMain(void);  // the program's main, renamed for the tests by the build

namespace
{
    using Calls = std::vector<std::string>;
    using raylibDouble::Place;

    // The table pins three rules: a fraction is dropped, the result is never below 1, and the
    // scaled 700 × 300 must fit the given area. At 3.0 on 1920 × 1080 the window would need 2100
    // pixels across, so 2 is expected (1400 × 600). At 2.0 on 1366 × 768 even 1400 is too wide, so
    // 1 is. An exact fit, 1400 × 600 in 1400 × 600, still counts as fitting.
    TEST(WholePixelScale, RoundsTheDesktopsScaleDownAndKeepsTheWindowOnItsMonitor)
    {
        struct Case { float scale; int width, height; int whole; const char *what; };
        const Case cases[] = {
            { 1.0f, 1920, 1080, 1, "100 %" },
            { 1.25f, 1920, 1080, 1, "125 %: a fraction would blur" },
            { 1.5f, 2880, 1800, 1, "150 %" },
            { 1.75f, 3360, 2100, 1, "175 %" },
            { 2.0f, 2560, 1600, 2, "200 %" },
            { 2.5f, 3840, 2160, 2, "250 %: rounded down" },
            { 3.0f, 3840, 2160, 3, "300 %" },
            { 3.0f, 1920, 1080, 2, "300 % on a monitor that holds the window at 2 × only" },
            { 2.0f, 1366, 768, 1, "200 % on a monitor too small for it" },
            { 2.0f, 1400, 600, 2, "a work area the window just fills" },
            { 0.5f, 1920, 1080, 1, "below 1" },
            { NAN, 1920, 1080, 1, "no scale read" },
        };
        for (const Case &c : cases) EXPECT_EQ(WholePixelScale(c.scale, c.width, c.height), c.whole) << c.what;
    }

    // The calls of one frame, from its start to its end.
    Calls Frame(const Calls &calls, size_t frame)
    {
        // The frame is counted from 0, and it must have been recorded whole: both its start and
        // its end are taken to be found.
        auto first = calls.begin();
        // From the second round on the search starts one past the last hit, or it would find the
        // same BeginDrawing() again.
        for (size_t f = 0; f <= frame; f++) first = std::find(f == 0 ? first : first + 1, calls.end(), "BeginDrawing()");
        return Calls(first, std::find(first, calls.end(), "EndDrawing()") + 1);
    }

    // Runs the whole program for four frames at each scale, then checks the window's size, the
    // steps of the keys, a drag by hand and the calls that make up a frame. Positions are in the
    // screen's pixels and deltas in the toy's, so the same step reads 3 * k in one and 3 in the
    // other.
    TEST(PixelScale, OnASharpScreenEachOfTheToysPixelsIsASquareOfTheScreensAndMovesCountInTheToys)
    {
        // opened is the scale InitWindow() is called with, whole the one the window ends up at.
        // They differ only where there are no framebuffer objects, which comes to light once the
        // window is open.
        struct Case { float scale; bool drawsOffscreen; int opened, whole; };
        const Case cases[] = {
            { 1.0f, true, 1, 1 }, { 1.5f, true, 1, 1 }, { 2.0f, true, 2, 2 }, { 2.5f, true, 2, 2 },
            { 2.0f, false, 2, 1 },  // OpenGL 2.1 with no framebuffer objects: small, but no crash
        };
        for (const Case &c : cases)
        {
            SCOPED_TRACE("the desktop's scale " + std::to_string(c.scale) + (c.drawsOffscreen ? "" : ", no framebuffer objects"));
            // The double's state is global, so each case has to start from a reset, before its own
            // settings are made.
            raylibDouble::Reset();
            raylibDouble::monitors = { { { 0, 0 }, 3840, 2160, true, c.scale } };
            raylibDouble::drawsOffscreen = c.drawsOffscreen;
            raylibDouble::framesBeforeClose = 4;
            std::vector<int> xs;
            std::vector<Vector2> deltas;
            int frames = 0;
            // Runs inside EndDrawing(), before the double polls its events. What is set or queued
            // here is therefore in force from the next frame: keys pressed after frame 1 move the
            // window in frame 2, and the drag made after frame 3 shows in frame 4's delta.
            raylibDouble::onEndDrawing = [&]()
            {
                xs.push_back(raylibDouble::windowing.position.x);
                deltas.push_back(LastWindowMotion().delta);
                if (++frames == 1) raylibDouble::keysDown = { KEY_RIGHT, KEY_DOWN };
                if (frames == 3)
                {
                    raylibDouble::keysDown.clear();
                    raylibDouble::MoveWindowByHand(raylibDouble::windowing.position.x + 7, raylibDouble::windowing.position.y);
                }
            };

            TryumelMain();

            const int k = c.whole;
            const Calls &calls = raylibDouble::calls;
            EXPECT_EQ(calls.front(), "InitWindow(" + std::to_string(700 * c.opened) + ", " + std::to_string(300 * c.opened) +
                                         ", " + WINDOW_TITLE + ")");
            EXPECT_EQ(raylibDouble::windowSize, (Place{ 700 * k, 300 * k })) << "the window in the screen's pixels";
            // The middle of the opened window is at 100 + 700 = 800 and 50 + 300 = 350; half of
            // 700 × 300 taken off that gives (450, 200).
            if (c.opened != k)  // opened at (100, 50), 1400 × 600: the smaller window keeps its middle
            {
                EXPECT_EQ(raylibDouble::CallsStartingWith("SetWindowPosition("), (Calls{ "SetWindowPosition(450, 200)" }));
            }
            // The double's InitWindow() sets this to the opened width, 1400 at 2 ×, so 700 here
            // means the program has put it back.
            EXPECT_EQ(raylibDouble::screenWidth, 700) << "the library draws the toy's pixels";
            EXPECT_EQ(raylibDouble::screenHeight, 300);

            // Right and Down held in frames 2 and 3: 3 and 2 of the toy's pixels a frame.
            ASSERT_EQ(xs.size(), 4u);
            EXPECT_EQ(xs[1] - xs[0], 3 * k);
            EXPECT_EQ(xs[2] - xs[1], 3 * k);
            EXPECT_EQ(deltas[2].x, 3.0f) << "the blocks are shoved by the toy's pixels";
            EXPECT_EQ(deltas[2].y, 2.0f);
            // The fraction is kept: at 2 × the 7 pixels are a delta of 3.5.
            EXPECT_EQ(deltas[3].x, 7.0f / (float)k) << "a drag by 7 of the screen's pixels";
            EXPECT_EQ(deltas[3].y, 0.0f);

            // The second frame, since the first may also hold the making of the render texture.
            const Calls frame = Frame(calls, 1);
            const Calls textureCalls = raylibDouble::CallsStartingWith("LoadRenderTexture(");
            if (k == 1)
            {
                EXPECT_TRUE(textureCalls.empty()) << "at 1 × the frame is drawn on the window itself";
                EXPECT_EQ(std::count_if(frame.begin(), frame.end(),
                                        [](const std::string &call) { return call.find("Framebuffer") != std::string::npos; }), 0);
                // The checks below are for the offscreen path only.
                continue;
            }
            // Made once for the program's life: by an earlier run of it here, or in this one's first frame.
            EXPECT_LE(textureCalls.size(), 1u);
            for (const std::string &call : textureCalls) EXPECT_EQ(call, "LoadRenderTexture(700, 300)");
            // Two calls at the start and five at the end are looked at; a shorter frame would put
            // the iterators below out of range.
            ASSERT_GE(frame.size(), 7u);
            EXPECT_EQ(frame[1], "BeginTextureMode(7)") << "the whole frame is drawn in the toy's pixels";
            const Calls ending(frame.end() - 5, frame.end());
            EXPECT_EQ(ending, (Calls{ "EndTextureMode()", "rlBindFramebuffer(read, 7)", "rlBindFramebuffer(draw, 0)",
                                      "rlBlitFramebuffer(0, 0, 700, 300 -> 0, 0, " + std::to_string(700 * k) + ", " +
                                          std::to_string(300 * k) + ", 0x4000)",
                                      "EndDrawing()" }))
                << "copied onto the window, and left to be read: F12 saves the toy's picture";
        }
    }

    // Windows tells the window its monitor's scale when it is taken to another; X11 has one for
    // every monitor.
    TEST(PixelScale, AWindowTakenToAMonitorOfAnotherScaleTakesThatScale)
    {
        // Six frames in three pairs: on the first monitor, on the sharp one, and back. The window
        // is carried over between pairs, so the difference within a pair is the step of the held
        // key alone, without the jump by hand.
        for (const bool drawsOffscreen : { true, false })
        {
            SCOPED_TRACE(drawsOffscreen ? "with framebuffer objects" : "with no framebuffer objects: 1 × throughout");
            const int sharp = drawsOffscreen ? 2 : 1;
            raylibDouble::Reset();
            raylibDouble::drawsOffscreen = drawsOffscreen;
            raylibDouble::windowing.platform = raylibDouble::Platform::Windows;
            // Side by side: x = 2500 lies on the second monitor, which starts at 1920, and x = 300
            // on the first.
            raylibDouble::monitors = { { { 0, 0 }, 1920, 1080, true, 1.0f }, { { 1920, 0 }, 3840, 2160, true, 2.0f } };
            raylibDouble::framesBeforeClose = 6;
            raylibDouble::keysDown = { KEY_RIGHT };
            struct Seen { int x; Place size; int libraryWidth; };
            std::vector<Seen> seen;
            raylibDouble::onEndDrawing = [&]()
            {
                seen.push_back({ raylibDouble::windowing.position.x, raylibDouble::windowSize, raylibDouble::screenWidth });
                if (seen.size() == 2)
                {
                    // Both events are told in this order at the end of the same EndDrawing(), so
                    // the new place is known before the new scale.
                    raylibDouble::MoveWindowByHand(2500, 100);
                    raylibDouble::TellContentScale(2.0f);
                }
                if (seen.size() == 4)
                {
                    raylibDouble::MoveWindowByHand(300, 100);
                    raylibDouble::TellContentScale(1.0f);
                }
            };

            TryumelMain();

            ASSERT_EQ(seen.size(), 6u);
            EXPECT_EQ(seen[1].x - seen[0].x, 3);
            EXPECT_EQ(seen[1].size, (Place{ 700, 300 }));
            EXPECT_EQ(seen[3].x - seen[2].x, 3 * sharp) << "steps of the toy's pixels on the sharp monitor";
            EXPECT_EQ(seen[3].size, (Place{ 700 * sharp, 300 * sharp }));
            EXPECT_EQ(seen[5].x - seen[4].x, 3) << "and back";
            EXPECT_EQ(seen[5].size, (Place{ 700, 300 }));
            // The double's own framebuffer handler would make this 1400 when the window grows, so
            // the check fails if that handler is left to follow the window's size.
            for (const Seen &s : seen) EXPECT_EQ(s.libraryWidth, 700) << "the library draws the toy's pixels throughout";
        }
    }
}
