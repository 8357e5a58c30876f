// Debian's WebKitGTK, its MiniBrowser driven through its WebDriver, WebKitWebDriver, with npm's
// selenium-webdriver, in a real window on the X server the harness names in DISPLAY.
//
// WebKitGTK takes what the harness sets through its environment: the languages it prefers from
// the locale (one: the harness names its first in LANG), the downloads folder from the XDG user
// folders. Its driver emulates no screen: the page's screen is MiniBrowser's window, sized so that
// its view is the screen's, as far as the window may be.
//
// usage: node webkit.mjs OPTIONS (driver.mjs says what they are and how the driver is spoken to)
import { Builder, Capabilities, Key } from "selenium-webdriver";
import remote from "selenium-webdriver/remote/index.js";
import { existsSync, readdirSync } from "node:fs";
import { LAPTOP_WINDOW, options, serve } from "./driver.mjs";

// in the library folder of the machine's own architecture
const MINIBROWSER = readdirSync("/usr/lib").map((folder) => `/usr/lib/${folder}/webkit2gtk-4.1/MiniBrowser`)
    .find((path) => existsSync(path));
if (!MINIBROWSER) throw new Error("no /usr/lib/*/webkit2gtk-4.1/MiniBrowser: is WebKitGTK's WebDriver package installed?");
const { webgl } = options;
const service = new remote.DriverService.Builder("/usr/bin/WebKitWebDriver").setHostname("127.0.0.1")
    .addArguments("--host=127.0.0.1").setStdio(["ignore", "ignore", "inherit"]).build();
const driver = await new Builder().usingServer(await service.start()).withCapabilities(new Capabilities({
    browserName: "MiniBrowser",
    // Without --automation MiniBrowser never answers the driver. Its settings are WebKit's own.
    "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation", ...(webgl ? [] : ["--enable-webgl=false"])] },
})).build();

// The page's screen: the view sized to it, as near as MiniBrowser's window may be. The window
// takes its new size a while after the driver's answer, and the view only then: each size asked
// for is waited for, or the next would be reckoned from the old view.
async function showOn({ width, height }) {
    const window = driver.manage().window();
    const view = () => driver.executeScript("return [innerWidth, innerHeight]");
    for (let tries = 0; tries < 3; tries++) {
        const [viewWidth, viewHeight] = await view();
        if (viewWidth === width && viewHeight === height) return;
        const outer = await window.getRect();
        await window.setRect({ width: outer.width + width - viewWidth, height: outer.height + height - viewHeight });
        let changed = false;
        for (const start = Date.now(); !changed && Date.now() - start < RESIZED_WITHIN;) {
            const [nowWidth, nowHeight] = await view();
            changed = nowWidth !== viewWidth || nowHeight !== viewHeight;
            if (!changed) await new Promise((resolve) => setTimeout(resolve, 20));
        }
        if (!changed) return;   // as near as the window goes
    }
}
const RESIZED_WITHIN = 5000;   // ms
await showOn(options.screen ?? LAPTOP_WINDOW);

// The keys by the names the tests give them, which are the DOM's.
const KEYS = { ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN,
    Escape: Key.ESCAPE, F12: Key.F12 };
const key = (name) => KEYS[name] ?? name;
// The page's global scope runs the expression; a promise it gives is waited for.
const evaluate = (expression) => driver.executeScript("return (0, eval)(arguments[0])", expression);
const at = ([x, y]) => ({ x: Math.round(x), y: Math.round(y), duration: 0 });
const MOVE_SEEN_WITHIN = 10000;   // ms
// Resolves in the first frame, after the toy's own, in which the page has had more than `seen`
// moves of the mouse, with their count.
const frameAfterMove = (seen) => evaluate(`new Promise((resolve, reject) => {
    const asked = performance.now();
    requestAnimationFrame(function frame() {
        if (tryumelPointerMoves > ${seen}) return resolve(tryumelPointerMoves);
        if (performance.now() - asked > ${MOVE_SEEN_WITHIN}) return reject(new Error("the page never had the mouse's move"));
        requestAnimationFrame(frame);
    });
})`);

await serve({
    viewport: showOn,
    goto: (url) => driver.get(url),
    reload: () => driver.navigate().refresh(),
    evaluate,
    keyDown: (name) => driver.actions().keyDown(key(name)).perform(),
    keyUp: (name) => driver.actions().keyUp(key(name)).perform(),
    press: (name) => driver.actions().keyDown(key(name)).keyUp(key(name)).perform(),
    click: async (selector) => (await driver.findElement({ css: selector })).click(),
    // as chromium's: a frame of the toy's between any two of the mouse's moves. The driver's
    // answer may come before the page has had the move, so each move is counted as the page sees
    // it, and the next waits for the first frame after it.
    mouseDrag: async (points) => {
        let seen = await evaluate(`if (!("tryumelPointerMoves" in window)) {
            window.tryumelPointerMoves = 0;
            addEventListener("pointermove", () => tryumelPointerMoves++, { capture: true });
        }
        tryumelPointerMoves`);
        let last = at(points[0]);
        await driver.actions().move(last).press().perform();
        for (const point of points.slice(1).map(at)) {
            await driver.actions().move(point).perform();
            // (the driver moves by whole pixels: a move to where the mouse is already is none)
            if (point.x !== last.x || point.y !== last.y) seen = await frameAfterMove(seen);
            last = point;
        }
        await driver.actions().release().perform();
    },
}, async () => {
    await driver.quit();
    await service.kill();
});
