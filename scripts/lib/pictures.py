"""Makes the README's pictures from the real toy: an animation of its window steered across a small
desktop, and the toy's own screenshot of the pile it leaves.

The toy runs as built, on a private Xvfb with openbox, and is steered with real key events; the
animation is the screen as the X server shows it, and the still is the picture the toy itself
saves for F12. The steering and the animation's frames are both counted in the toy's own steps, so
that a slow machine makes the same journey, and the same animation, only over more of its seconds.

usage: pictures.py FOLDER    (writes FOLDER/tryumel.webp and FOLDER/tryumel.png)
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from PIL import ImageGrab  # noqa: E402

from harness.desktops import Openbox  # noqa: E402
from harness.processes import NotYet, wait_until  # noqa: E402
from harness.window import TOY_RATE  # noqa: E402

ANIMATION = "tryumel.webp"
STILL = "tryumel.png"
SCREEN = (960, 440)           # the desktop: room for the window to travel either way
DESKTOP_COLOUR = "#35506b"    # the desktop's own colour behind the window
STEPS_A_FRAME = 5             # the toy's steps between two of the animation's frames: 24 a second
POLL = 0.002                  # s between two looks at the toy's steps while a frame is not due
STEP_WAIT = 20                # s the toy may take for one frame's steps, on a slow machine too
PILE_STEPS = 240              # the toy's steps for the blocks to fall from where they were placed

# The journey, in the toy's steps: (keys held, steps). No keys: the window stands still.
JOURNEY = [
    ((), PILE_STEPS),
    (("Left",), 40),          # the right wall sweeps the pile along
    ((), 60),
    (("Right",), 80),         # and the left wall back the other way, past where it began
    ((), 60),
    (("Up",), 25),            # up: the pile drops to the floor as it falls away
    ((), 40),
    (("Down", "Left"), 25),   # down and home: the floor lifts it
    ((), 150),
]


class PictureDesktop(Openbox):
    name = "openbox, for the README's pictures"
    screen = SCREEN

    def start_display(self):
        super().start_display()
        self.x("xsetroot", "-solid", DESKTOP_COLOUR)


def step_reached(toy, step):
    """The toy's steps, once it has taken `step` of them."""
    def reached():
        taken = toy.steps_taken()
        return taken if taken >= step else NotYet(f"{taken} steps")
    return wait_until(reached, STEP_WAIT, f"the toy's step {step}", interval=POLL)


def record_journey(desktop, toy):
    """Steers the toy along JOURNEY, reading the screen whenever it has taken STEPS_A_FRAME steps
    since the last read; returns the frames read, each with the toy's steps when it was read."""
    frames = []
    held = ()
    start = due = toy.steps_taken()
    for keys, steps in JOURNEY:
        if held:
            toy.key_up(*held)
        if keys:
            toy.key_down(*keys)
        held = keys
        until = start + steps
        while (taken := step_reached(toy, min(due, until))) < until:
            frames.append((taken, ImageGrab.grab(xdisplay=desktop.env["DISPLAY"]).convert("RGB")))
            due = taken + STEPS_A_FRAME
        start = until
    if held:
        toy.key_up(*held)
    return frames


def write_animation(frames, path):
    """The frames as a looping lossless WebP, each shown for the toy's steps until the next, at the
    toy's own pace: every pixel as the screen showed it, at a sixth of a GIF's size, since a frame is
    stored as its change from the one before."""
    steps = [taken for taken, _ in frames]
    gaps = [later - earlier for earlier, later in zip(steps, steps[1:])] + [STEPS_A_FRAME]
    images = [image for _, image in frames]
    images[0].save(path, save_all=True, append_images=images[1:], loop=0, lossless=True, method=4,
                   duration=[round(gap * 1000 / TOY_RATE) for gap in gaps])


def make_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    with PictureDesktop() as desktop:
        toy = desktop.start_toy()
        toy.wait_opened()
        toy.focus()
        frames = record_journey(desktop, toy)
        write_animation(frames, os.path.join(folder, ANIMATION))
        toy.settle().convert("RGB").save(os.path.join(folder, STILL), optimize=True)
        toy.request_close()
        toy.exit_status()
    return [os.path.join(folder, name) for name in (ANIMATION, STILL)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    for path in make_pictures(sys.argv[1]):
        print(f"{path}: {os.path.getsize(path) // 1024} KiB")


if __name__ == "__main__":
    main()
