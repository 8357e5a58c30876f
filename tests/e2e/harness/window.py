"""What settling, standing still and holding keys need of a window, written once for both kinds:
toy.Toy on an X desktop and browser.PageWindow on a web page.

Uses processes and pictures.
"""

import time

from .pictures import block_shift, changed_share
from .processes import NotYet, wait_until

SETTLED_SHIFT = 0      # px the blocks as a whole may move in a second and be at rest
SETTLED_SHARE = 0.02   # of the pixels that may change in a second with the blocks at rest
SETTLED_SECONDS = 2    # quiet seconds in a row that show the blocks at rest
# Steps the toy takes after placing the blocks before a pile that lies still is taken to be at
# rest: 15 s at 120 steps a second. A young pile can lie still for seconds and then rearrange
# itself by several pixels, as a block it holds in an overlap slips free. The toy's physics, run
# alone from 2000 random placements: of the piles still for two seconds at 3 s old, 15 % moved by
# over 5 px within the next 4 s; at 4 to 8 s old, 1 to 3 %; at 9 to 14 s, under 0.3 %; from 15 s
# on, none. Counted in steps, not seconds: a toy drawing slower than 120 frames a second ages slower.
PILE_YOUTH = 1800
TOY_RATE = 120         # steps a second the toy takes at its own pace
STALLED = 10           # s without a step after which a toy that settles is taken to have stalled
SLOWEST_RATE = 5       # steps a second: the slowest toy (an emulated one, on a busy machine) waited for


class SteeredWindow:
    """A window of the toy that a test reads and steers. A kind of window gives:

    - take_screenshot(): the frame the toy has just shown, as an RGBA picture of its client area;
    - steps_taken(): how many steps the toy has taken since it placed the blocks;
    - position(): the client area's top-left corner on its desktop, in whole pixels;
    - focus(): gives the window the keyboard;
    - key_down(*keys) and key_up(*keys): presses and releases keys, named as its desktop names them.
    """

    def settle(self, timeout=60, picture=None):
        """Waits until the blocks are at rest; returns the picture that shows it.

        The pictures are the window's own screenshots, or picture()'s where given.

        At rest: over SETTLED_SECONDS seconds in a row, each second's two screenshots nearly
        identical (a resting pile jitters in about 1 % of the pixels) and the blocks as a whole
        not moved at all. A pile still rearranging itself may pause for a second with its median
        block in place while a few blocks slip, then slide on by several pixels, and a slow slide
        moves it a pixel in most seconds; a second quiet second in a row tells them from rest.
        A pile that has taken fewer than PILE_YOUTH steps is not at rest however still it lies.

        `timeout` is for a toy at its own pace, which has aged the pile in PILE_YOUTH / TOY_RATE
        seconds; a toy stepping slower (under emulation, say) has it run out as long after the
        pile came of age as that.
        """
        take = picture or self.take_screenshot
        before = take()
        quiet = 0   # seconds at rest in a row so far
        started = time.monotonic()
        deadline = started + timeout
        aged = False
        stepped = (started, -1)   # when the toy was last seen to have taken a step, and its count

        def settled():
            nonlocal before, quiet, deadline, aged, stepped
            time.sleep(1.0)   # the interval under test, not a wait for anything
            after = take()
            share = changed_share(before, after)
            shift = block_shift(before, after)
            before = after
            at_rest = share < SETTLED_SHARE and max(map(abs, shift)) <= SETTLED_SHIFT
            quiet = quiet + 1 if at_rest else 0
            steps = self.steps_taken()
            now = time.monotonic()
            if steps >= PILE_YOUTH and not aged:
                aged = True
                deadline = max(deadline, now + timeout - PILE_YOUTH / TOY_RATE)
            if quiet >= SETTLED_SECONDS and aged:
                return after
            seen = f"{share:.1%} of the pixels changed in the last second, the blocks moved by {shift}, " \
                   f"{steps} steps since they were placed"
            if steps != stepped[1]:
                stepped = (now, steps)
            # A young pile of a toy that steps slowly, but steps, is waited for to come of age.
            ageing = not aged and now - stepped[0] < STALLED
            if now > deadline and not ageing:
                raise AssertionError(f"gave up after {now - started:.0f} s waiting for the blocks to come to rest; "
                                     f"last seen: {seen}")
            return NotYet(seen)

        return wait_until(settled, PILE_YOUTH / SLOWEST_RATE + timeout, "the blocks to come to rest", interval=0)

    def wait_stepping(self, steps, what):
        """Waits until the toy has taken `steps` more steps, for as long as it goes on stepping: a
        toy that takes no step for STALLED s has stopped. One starved of the processor (a clean
        system's check runs on the time the tests leave it) steps slowly, but steps."""
        start = self.steps_taken()
        seen = [time.monotonic(), start]   # when the toy was last seen to step, and its count

        def stepped():
            taken, now = self.steps_taken(), time.monotonic()
            if taken != seen[1]:
                seen[:] = [now, taken]
            if taken >= start + steps:
                return taken
            if now - seen[0] > STALLED:
                raise AssertionError(f"the toy took no step for {STALLED} s while waiting for {what}: "
                                     f"{taken - start} of {steps} steps")
            return NotYet(f"{taken - start} of {steps} steps")

        return wait_until(stepped, steps / SLOWEST_RATE + STALLED, what)

    def wait_still(self):
        """Waits until the window stops moving; returns where it came to rest."""
        last = [None]

        def still():
            now = self.position()
            seen, last[0] = last[0], now
            return now if now == seen else NotYet(f"moving: {seen} -> {now}")

        return wait_until(still, 20, "the window to stop moving", interval=0.1)

    def hold_until(self, keys, arrived, what):
        """Holds the keys down until arrived(position) is true; returns where the window rests."""
        return self.hold_watching(keys, arrived, what)[0]

    def hold_watching(self, keys, arrived, what):
        """Holds the keys down until arrived(position) is true.

        Returns where the window comes to rest and every position seen from the press on.
        """
        seen = [self.position()]
        steps = self.steps_taken()

        def probe():
            seen.append(self.position())
            return arrived(seen[-1]) or NotYet(f"at {seen[-1]}, {self.steps_taken() - steps} steps since the press")

        self.key_down(*keys)
        try:
            wait_until(probe, 20, what, interval=0)
        finally:
            self.key_up(*keys)
        rest = self.wait_still()
        return rest, seen + [rest]

