#!/usr/bin/python3
"""Lighthouse's scores for the web page and its floor, in Debian's headless chromium.

usage: lighthouse.py --site FOLDER --floor FOLDER [--runs N]

Serves each page on 127.0.0.1 and runs Lighthouse (bench/lighthouse, pinned by its lock file)
against it `runs` times with each of its presets, desktop and mobile (a mid-range phone on a slow
network, its processor slowed four times), and prints the median of the runs: each category's
score, and the two measures that hold the mobile performance score, the main thread's total
blocking time and the largest contentful paint. The floor is the same page drawing the same 25
still blocks, the same raylib start-up included, so it says what any such page scores here.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.browser import Site  # noqa: E402

LIGHTHOUSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lighthouse", "node_modules", ".bin", "lighthouse")
CATEGORIES = ["performance", "accessibility", "best-practices", "seo"]
# As root in a container: no sandbox. A software GL for WebGL, as the tests use.
CHROMIUM_FLAGS = "--headless=new --no-sandbox --enable-unsafe-swiftshader --use-angle=swiftshader --no-first-run"


def score(url, preset):
    """{measure: value} of one Lighthouse run."""
    with tempfile.TemporaryDirectory(prefix="tryumel-lighthouse-") as folder:
        report = os.path.join(folder, "report.json")
        command = [LIGHTHOUSE, url, f"--only-categories={','.join(CATEGORIES)}", "--output=json",
                   f"--output-path={report}", "--quiet", f"--chrome-flags={CHROMIUM_FLAGS}"]
        if preset == "desktop":
            command.append("--preset=desktop")
        subprocess.run(command, check=True, timeout=300, env={**os.environ, "CHROME_PATH": "/usr/bin/chromium"})
        with open(report, encoding="utf-8") as data:
            found = json.load(data)
    measures = {name: round(found["categories"][name]["score"] * 100) for name in CATEGORIES}
    measures["total blocking time (ms)"] = found["audits"]["total-blocking-time"]["numericValue"]
    measures["largest contentful paint (ms)"] = found["audits"]["largest-contentful-paint"]["numericValue"]
    return measures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    for preset in ("desktop", "mobile"):
        medians = {}
        for page, folder in (("tryumel", options.site), ("floor", options.floor)):
            with Site(folder) as site:
                runs = [score(site.url, preset) for _ in range(options.runs)]
            medians[page] = {name: statistics.median(run[name] for run in runs) for name in runs[0]}
        print(f"Lighthouse, {preset} preset, median of {options.runs} runs:")
        print(f"| {'measure':<30} | {'tryumel':>8} | {'floor':>8} |")
        print(f"|{'-' * 32}|{'-' * 9}:|{'-' * 9}:|")
        for name in medians["tryumel"]:
            print(f"| {name:<30} | {medians['tryumel'][name]:8.0f} | {medians['floor'][name]:8.0f} |")
        print()


if __name__ == "__main__":
    main()
