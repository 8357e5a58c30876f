// Windows' side of the double: its modal loops, played to the shell through the toy's own calls
// up (modal_loop.h), as the toy's Windows side makes them from the window's messages, with the
// wait between frames that it keeps. It stands
// above the shell, as Windows' window procedure does; the raylib and GLFW double stands below.
#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "modal_loop.h"
#include "raylib_double.h"

namespace raylibDouble
{
    int modalLoopsRun;

    struct ModalLoop
    {
        double seconds;
        std::vector<ModalEvent> events;
    };
    static std::deque<ModalLoop> modalLoops;    // to begin at the next event poll
    static double nextMessageAt;                // s: when the loop's next message comes

    // Windows ends a wait on messages at a tick of its own timer, every millisecond: up to a
    // millisecond late. A message that comes first ends it then.
    static bool WaitForAMessage(double wait)
    {
        const double woken = std::ceil(wait * 1000.0) / 1000.0;
        if (seconds + woken >= nextMessageAt) return true;
        AdvanceClock(woken);
        return false;
    }

    // As the toy's Windows side runs them: the frames due until a message waits.
    static void RunDueFrames(void)
    {
        for (;;)
        {
            const double wait = ModalFrameDue();
            if (wait < 0.0 || WaitForAMessage(wait)) return;
        }
    }

    static void RunModalLoop(const ModalLoop &loop)
    {
        const double start = seconds;
        const double end = start + loop.seconds;
        size_t next = 0;
        double tick = start + TIMER_TICK;
        // Windows hands on a timer's message only when no other message waits.
        auto nextMessage = [&]()
        {
            const double eventAt = next < loop.events.size() ? start + loop.events[next].at : end;
            return eventAt <= seconds ? eventAt : std::min({ eventAt, tick, end });
        };

        nextMessageAt = nextMessage();
        ModalLoopEntered();
        RunDueFrames();
        for (;;)
        {
            const double eventAt = next < loop.events.size() ? start + loop.events[next].at : end;
            const double message = nextMessage();
            if (message > seconds) AdvanceClock(message - seconds);
            if (message == end && eventAt >= end) break;
            if (message == eventAt)
            {
                const ModalEvent &event = loop.events[next++];
                AdvanceClock(event.busy);
                nextMessageAt = nextMessage();
                if (event.to) MoveWindowAtOnce(*event.to);      // WM_MOVE, after GLFW has heard of it
            }
            else
            {
                // A timer ticks on its own cadence, and its message waits while the frames run.
                while (tick <= seconds) tick += TIMER_TICK;
                nextMessageAt = nextMessage();
                RunDueFrames();
            }
        }
        ModalLoopLeft();
        modalLoopsRun++;
    }

    static void RunHeldLoops(void)
    {
        while (!modalLoops.empty())
        {
            const ModalLoop loop = modalLoops.front();
            modalLoops.pop_front();
            RunModalLoop(loop);
        }
    }

    // Every move reaches the window's procedure, inside a loop or not, and the toy's Windows side
    // tells the shell of it; a move the frame itself asked for comes while that frame is drawn.
    static void WindowMoved(void)
    {
        RunDueFrames();
    }

    void HoldInModalLoop(double held, std::vector<ModalEvent> loopEvents)
    {
        if (!onPollEvents)      // the first since Reset
        {
            modalLoops.clear();
            modalLoopsRun = 0;
            onPollEvents = RunHeldLoops;
            onWindowMoved = WindowMoved;
        }
        modalLoops.push_back({ held, std::move(loopEvents) });
    }
}
