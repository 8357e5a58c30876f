#!/usr/bin/python3
"""The web page against its floor, in Debian's headless chromium.

usage: web.py --site FOLDER --floor FOLDER [--rounds N] [--seconds S] [--warmup S]

Serves each page in turn, `rounds` times over, and measures it for `seconds` after `warmup`:
the main thread's busy time per displayed frame, as the browser counts it (its TaskDuration: the
page's script, the toy's wasm, style, layout and painting), and the processor time the main thread
took for it (ThreadTime: the same work, less the time the thread was kept waiting by others, which
on a machine of two cores running a software GPU is most of the busy time's noise), the frames a
second, the toy's steps a second, and how long after the page began to load it showed its first
frame. The rounds take the two pages in turn, the first page alternating. The floor is the
same page drawing the same 25 blocks standing still, so the ratio of the two says what the toy's
own work costs in a browser.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.browser import Browser  # noqa: E402

COUNT_FRAMES = "window.benchFrames = 0; (function count() { benchFrames++; requestAnimationFrame(count); })()"
# When the page showed its first frame, in ms from the start of loading: the first frame the
# browser drew after the program's main had set its frame loop going.
FIRST_FRAME = """new Promise((resolve) => {
    requestAnimationFrame(function wait() {
        if (typeof Module != "object" || !Module.calledRun) return requestAnimationFrame(wait);
        requestAnimationFrame((now) => resolve(now));
    });
})"""
SAMPLE = ("[performance.now(), benchFrames, "
          "typeof Module._TryumelStepsTaken == 'function' ? Module._TryumelStepsTaken() : 0]")


def measure(site, warmup, seconds):
    """{measure: value} for one page over one stretch of `seconds`."""
    with Browser(site) as browser:
        browser.call("goto", browser.url)
        first_frame = browser.evaluate(FIRST_FRAME)
        browser.evaluate(COUNT_FRAMES)
        time.sleep(warmup)      # the stretch not measured, not a wait for anything
        start, frames_before, steps_before = browser.evaluate(SAMPLE)
        before = browser.call("metrics")
        time.sleep(seconds)     # the stretch measured
        end, frames_after, steps_after = browser.evaluate(SAMPLE)
        after = browser.call("metrics")
    elapsed = (end - start) / 1000
    frames = frames_after - frames_before
    return {"main thread per frame (ms)": (after["TaskDuration"] - before["TaskDuration"]) * 1000 / frames,
            "its processor time (ms)": (after["ThreadTime"] - before["ThreadTime"]) * 1000 / frames,
            "frames per second": frames / elapsed,
            "steps per second": (steps_after - steps_before) / elapsed,
            "first frame from loading (ms)": first_frame}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--warmup", type=float, default=3.0)
    options = parser.parse_args()

    runs = {"tryumel": [], "floor": []}
    pages = [("tryumel", options.site), ("floor", options.floor)]
    for turn in range(options.rounds):
        for page, folder in pages[::-1] if turn % 2 else pages:
            runs[page].append(measure(folder, options.warmup, options.seconds))

    print(f"{options.rounds} rounds of {options.seconds:g} s each, median of the rounds:")
    print(f"| {'measure':<28} | {'tryumel':>9} | {'floor':>9} | {'ratio':>6} |")
    print(f"|{'-' * 30}|{'-' * 10}:|{'-' * 10}:|{'-' * 7}:|")
    for name in runs["tryumel"][0]:
        toy = statistics.median(run[name] for run in runs["tryumel"])
        floor = statistics.median(run[name] for run in runs["floor"])
        ratio = f"{toy / floor:6.3f}" if floor else "     –"
        print(f"| {name:<28} | {toy:9.3f} | {floor:9.3f} | {ratio} |")


if __name__ == "__main__":
    main()
