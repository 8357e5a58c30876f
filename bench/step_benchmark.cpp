// How long one physics step takes, with the library's own random generator, against the 1/120 s
// frame it has to fit in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "blocks.h"

namespace
{
    constexpr Vector2 STILL = { 0.0f, 0.0f };
    constexpr float WIDTH = 700.0f;
    constexpr float HEIGHT = 300.0f;

    // The blocks as the toy places them in its 700 x 300 window, heavily overlapping.
    void Scatter(void)
    {
        SetRandomSeed(20261214);
        for (int i = 0; i < BLOCK_COUNT; i++)
        {
            blockPosition[i].x = (float)GetRandomValue(0, 640);
            blockPosition[i].y = (float)GetRandomValue(0, 240);
            blockVelocity[i] = { 0.0f, 0.0f };
        }
    }

    // Each step starts again from the fresh placement; copying it back costs a few nanoseconds.
    void StepFreshlyPlaced(benchmark::State &state)
    {
        Scatter();
        Vector2 placed[BLOCK_COUNT];
        std::memcpy(placed, blockPosition, sizeof placed);
        for (auto _ : state)
        {
            std::memcpy(blockPosition, placed, sizeof placed);
            std::memset(blockVelocity, 0, sizeof blockVelocity);
            StepBlocks(STILL, WIDTH, HEIGHT);
            benchmark::DoNotOptimize(blockPosition);
        }
    }

    void StepSettled(benchmark::State &state)
    {
        Scatter();
        for (int frame = 0; frame < 5000; frame++) StepBlocks(STILL, WIDTH, HEIGHT);
        for (auto _ : state)
        {
            StepBlocks(STILL, WIDTH, HEIGHT);
            benchmark::DoNotOptimize(blockPosition);
        }
    }
}

BENCHMARK(StepFreshlyPlaced);
BENCHMARK(StepSettled);

// The console report, with each line's share of the 1/120 s frame in its label.
class FrameShareReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> labelled = runs;
        for (Run &run : labelled)
        {
            if (run.aggregate_unit == benchmark::StatisticUnit::kPercentage) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            char share[64];
            std::snprintf(share, sizeof share, "%.4f %% of a frame", 100.0 * seconds * 120.0);
            run.report_label = share;
        }
        ConsoleReporter::ReportRuns(labelled);
    }
};

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FrameShareReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
