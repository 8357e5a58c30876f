// Debian's chromium, headless, driven through puppeteer-core for the end-to-end tests in Python:
// the harness's Browser (tests/e2e/harness/browser.py) starts this script and sends it one command
// a line, as JSON, on standard input; each answer is one line of JSON on standard output. The
// browser is the system's own (no download), with a fresh profile, and it ends when standard input
// closes.
//
// usage: node browser.mjs PROFILE_FOLDER DOWNLOAD_FOLDER [LANGUAGES [SWITCH…]]
//
// LANGUAGES are the ones the browser prefers, in order, as its settings list them: "ru-RU,ru";
// empty for the browser's own. SWITCHes are chromium's own, added to its command line.
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

const [profile, downloads, languages, ...switches] = process.argv.slice(2);
const browser = await puppeteer.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    // As root in a container: no sandbox. WebGL on the system's own OpenGL, Mesa's software
    // renderer here, which starts a rasteriser thread for each core the browser may run on, as
    // many as the share of the machine it is given: chromium's own SwiftShader starts one for
    // every core of the machine, and they spin between frames. No traffic of the browser's own.
    args: ["--no-sandbox", "--use-gl=angle", "--use-angle=gl-egl", "--ignore-gpu-blocklist", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
        "--window-size=1280,800", ...(languages ? [`--lang=${languages.split(",")[0]}`, `--accept-lang=${languages}`] : []),
        ...switches],
    defaultViewport: { width: 1280, height: 800 },
});
const page = (await browser.pages())[0] ?? await browser.newPage();
const problems = [];   // page errors, failed requests and error responses, in order
page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
});
const client = await page.createCDPSession();
await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
await client.send("Performance.enable");

// Resolves once the toy has drawn its next frame: in an animation frame callback asked for now,
// which the browser runs after the toy's, asked for in its last frame.
const nextFrame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));

const commands = {
    // the screen the page is shown on: {width, height, deviceScaleFactor, isMobile, hasTouch}
    viewport: (screen) => page.setViewport(screen),
    goto: (url) => page.goto(url, { waitUntil: "load" }).then(() => null),
    reload: () => page.reload({ waitUntil: "load" }).then(() => null),
    offline: (offline) => page.setOfflineMode(offline),
    evaluate: (expression) => page.evaluate(expression),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    press: (key) => page.keyboard.press(key),
    mouseMove: (x, y, steps) => page.mouse.move(x, y, { steps }),
    mouseDown: () => page.mouse.down(),
    mouseUp: () => page.mouse.up(),
    click: (selector) => page.click(selector),
    // the mouse's first button pressed on the first point, drawn through the others and let go,
    // the toy drawing a frame between any two of its moves, as it would for a hand at a steady pace
    mouseDrag: async (points) => {
        await page.mouse.move(...points[0]);
        await page.mouse.down();
        for (const point of points.slice(1)) {
            await page.mouse.move(...point);
            await nextFrame();
        }
        await page.mouse.up();
    },
    // a finger put down on the first point, drawn through the others and lifted; with `paced`,
    // the toy draws a frame between any two of its moves, as it would for a hand at a steady pace
    touch: async (points, paced = false) => {
        await page.touchscreen.touchStart(...points[0]);
        for (const point of points.slice(1)) {
            await page.touchscreen.touchMove(...point);
            if (paced) await nextFrame();
        }
        await page.touchscreen.touchEnd();
    },
    // a finger put down on the first point and drawn through the others, and then the touch
    // cancelled, as the system does when it takes the gesture for itself
    touchCancelled: async (points) => {
        const send = (type, touchPoints) => client.send("Input.dispatchTouchEvent", { type, touchPoints });
        await send("touchStart", [{ x: points[0][0], y: points[0][1] }]);
        for (const [x, y] of points.slice(1)) await send("touchMove", [{ x, y }]);
        await send("touchCancel", []);
    },
    // a pen put down on the first point, drawn through the others and lifted
    pen: async (points) => {
        const send = (type, [x, y], buttons) => client.send("Input.dispatchMouseEvent",
            { type, x, y, button: "left", buttons, clickCount: 1, pointerType: "pen" });
        await send("mousePressed", points[0], 1);
        for (const point of points.slice(1)) await send("mouseMoved", point, 1);
        await send("mouseReleased", points[points.length - 1], 0);
    },
    // a PNG of part of the page, as base64, in the screen's own pixels. Only what the view
    // shows: capturing beyond it resizes the view for a moment and fires the page's resize
    // event, and the page places its window again for the size it sees then.
    screenshot: (clip) => page.screenshot({ clip, encoding: "base64", captureBeyondViewport: false }),
    problems: () => problems.slice(),
    // what keeps the browser from offering to install the page as an app, by the browser's own ids
    installabilityErrors: () => client.send("Page.getInstallabilityErrors")
        .then(({ installabilityErrors }) => installabilityErrors.map((error) => error.errorId)),
    // the browser's own counters of the page's work, e.g. TaskDuration: the main thread's busy
    // seconds, and ThreadTime: its processor seconds
    metrics: () => client.send("Performance.getMetrics")
        .then(({ metrics }) => Object.fromEntries(metrics.map(({ name, value }) => [name, value]))),
};

for await (const line of createInterface({ input: process.stdin })) {
    const { method, args } = JSON.parse(line);
    let answer;
    try {
        const result = await commands[method](...(args ?? []));
        answer = { result: result ?? null };
    } catch (error) {
        answer = { error: String(error?.stack ?? error) };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
}
await browser.close();
