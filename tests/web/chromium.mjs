// Debian's chromium, headless, driven through puppeteer-core over the DevTools protocol: the
// browser is the system's own (no download), with a fresh profile.
//
// usage: node chromium.mjs OPTIONS (driver.mjs says what they are and how the driver is spoken to)
import puppeteer from "puppeteer-core";
import { LAPTOP_WINDOW, options, puppeteerCommands, serve, dragCommand, watchProblems } from "./driver.mjs";

const { profile, downloads, languages, screen, webgl } = options;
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
        `--window-size=${LAPTOP_WINDOW.width},${LAPTOP_WINDOW.height}`,
        ...(languages ? [`--lang=${languages.split(",")[0]}`, `--accept-lang=${languages}`] : []),
        ...(webgl ? [] : ["--disable-webgl"])],
    defaultViewport: LAPTOP_WINDOW,
});
const page = (await browser.pages())[0] ?? await browser.newPage();
const problems = watchProblems(page);
const client = await page.createCDPSession();
await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
await client.send("Performance.enable");
if (screen) await page.setViewport(screen);

const common = puppeteerCommands(page, problems);
await serve({
    ...common,
    // a finger's drag (driver.mjs says how)
    touch: dragCommand({
        down: (point) => page.touchscreen.touchStart(...point),
        move: (point) => page.touchscreen.touchMove(...point),
        up: () => page.touchscreen.touchEnd(),
    }, common.nextFrame),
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
    // what keeps the browser from offering to install the page as an app, by the browser's own ids
    installabilityErrors: () => client.send("Page.getInstallabilityErrors")
        .then(({ installabilityErrors }) => installabilityErrors.map((error) => error.errorId)),
    // the browser's own counters of the page's work, e.g. TaskDuration: the main thread's busy
    // seconds, and ThreadTime: its processor seconds
    metrics: () => client.send("Performance.getMetrics")
        .then(({ metrics }) => Object.fromEntries(metrics.map(({ name, value }) => [name, value]))),
}, () => browser.close());
