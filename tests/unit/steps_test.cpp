// Fixed 1/120 s steps where the display sets the frame rate: as many steps as the time calls for,
// one to start with, and no race to catch up after a pause.
#include <gtest/gtest.h>

#include <vector>

#include "shell.h"

namespace
{
    struct Case
    {
        const char *name;
        double frameTime;       // s between displayed frames
        int frames;
        int firstSteps;         // steps the first frame takes
        int totalSteps;         // over all the frames
    };

    TEST(StepsDue, TakeOneStepEvery120thOfASecondWhateverTheDisplaysRate)
    {
        const Case cases[] = {
            { "60 Hz, headless browsers", 1.0 / 60.0, 60, 1, 1 + 118 },
            { "120 Hz", 1.0 / 120.0, 120, 1, 1 + 119 },
            { "144 Hz", 1.0 / 144.0, 144, 1, 1 + 119 },
            { "30 Hz", 1.0 / 30.0, 30, 1, 1 + 116 },
            { "10 Hz, 12 steps a frame", 0.1, 10, 1, 1 + 108 },
            { "4 Hz, 30 steps a frame: still catching up", 0.25, 8, 1, 1 + 210 },
        };
        for (const Case &c : cases)
        {
            RestartSteps();
            const double start = 1000.0;
            int total = 0;
            int first = 0;
            for (int frame = 0; frame < c.frames; frame++)
            {
                const int steps = StepsDue(start + frame * c.frameTime);
                if (frame == 0) first = steps;
                total += steps;
            }
            EXPECT_EQ(first, c.firstSteps) << c.name;
            // Every frame that lands on a step's boundary takes that step, however the sums of the
            // clock round: none is left for the next frame, none lost or added.
            EXPECT_EQ(total, c.totalSteps) << c.name;
        }
    }

    TEST(StepsDue, AfterAPauseCarryOnWithOneStepInsteadOfCatchingUp)
    {
        struct Pause
        {
            const char *name;
            double pause;       // s from the last frame
            int steps;
        };
        const Pause pauses[] = {
            { "0.995 of a step: none yet", 0.995 / 120.0, 0 },
            { "just short of a step, by far less than a frame's jitter: none yet", 0.99999 / 120.0, 0 },
            { "a frame 0.25 s late catches up", 0.25, 30 },
            { "just over 0.25 s: carry on", 0.26, 1 },
            { "a hidden tab for a minute: carry on", 60.0, 1 },
            { "a clock that went back: nothing", -1.0, 0 },
        };
        for (const Pause &p : pauses)
        {
            RestartSteps();
            StepsDue(50.0);
            EXPECT_EQ(StepsDue(50.0 + p.pause), p.steps) << p.name;
            // and the next frame, 1/60 s on, takes the usual two (none after the clock went back)
            EXPECT_EQ(StepsDue(50.0 + p.pause + 1.0 / 60.0), p.pause < 0 ? 0 : 2) << p.name << ", the frame after";
        }
    }

    TEST(StepsDue, AClockThatStartsAtZeroStartsOnlyOnce)
    {
        RestartSteps();

        EXPECT_EQ(StepsDue(0.0), 1);
        EXPECT_EQ(StepsDue(1.0 / 60.0), 2) << "the second frame was taken for a first one";
    }
}
