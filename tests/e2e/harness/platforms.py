"""The platforms the toy is proven on, each declared once, and the test cases made from them.

A platform is a desktop (desktops, compositors), a desktop for Windows programs (wine) or a
browser engine (browser): one class, which says what it is and what it needs: its name, its share
of the machine (`slots`), the labels its tests add, its Debian packages, what it does with the
toy's moves or what its driver cannot check. A group of tests written once (desktop_tests's
OnADesktop, the page's groups in test_web) runs on each platform of a table, as a test case made
for the pair and named after both: GnomeTest, ChromiumPageLanguageTest. tests/list_tests.py reads
the tables and the cases from the source, importing nothing, and scripts/test installs the
platforms' packages from them (tests/platform_packages.py).

Adding a platform is a class and a row here (for an engine, its driver in tests/web too), and a
row in the docs.
"""

from .browser import Chromium, Firefox, WebKit
from .compositors import Kwin, Labwc, Mutter, Sway
from .desktops import MutterOnX11, Openbox
from .wine import WineDesktop, WineOnOpenbox

DESKTOPS = (Mutter, Kwin, Sway, Labwc, MutterOnX11, Openbox)
WINE_DESKTOPS = (WineOnOpenbox, WineDesktop)
ENGINES = (Chromium, Firefox, WebKit)


def test_cases(module, platforms, *groups):
    """A test case of `module` for each platform and group: the group's tests, run on the platform.

    A group names the TestCase it is mixed into (`test_case`) and the attribute that gives it the
    platform (`platform_attribute`). Returns {name: case}, for the module's globals.
    """
    cases = {}
    for platform in platforms:
        for group in groups:
            name = f"{platform.test_name}{getattr(group, 'case_name', group.__name__)}Test"
            cases[name] = type(name, (group, group.test_case),
                               {group.platform_attribute: platform, "__module__": module, "__qualname__": name})
    return cases
