// What the three engines' drivers share: how they take their orders and answer them, and the
// commands puppeteer-core carries out alike in chromium and Firefox.
//
// The harness's Browser (tests/e2e/harness/browser.py) starts a driver with its options as one
// JSON argument and sends it one command a line, as JSON, on standard input; each answer is one
// line of JSON on standard output, {result} or {error}. The driver ends its browser, and itself,
// when standard input closes.
//
// The options: {profile, downloads, languages, screen, webgl}. `profile` is the browser's
// own folder; files the page offers for download land in `downloads`; `languages` are the ones the
// browser prefers, in order, as its settings list them ("ru-RU,ru"), or null for the browser's own;
// `screen` is the screen the page is shown on, {width, height, deviceScaleFactor, isMobile,
// hasTouch}, or null for a laptop's window; `webgl` false turns WebGL off.
import { createInterface } from "node:readline";

export const options = JSON.parse(process.argv[2]);

// The window a page is shown in where no screen is named: a laptop's.
export const LAPTOP_WINDOW = { width: 1280, height: 800 };

// Carries out the commands read on standard input until it closes, then calls `close`.
export async function serve(commands, close) {
    for await (const line of createInterface({ input: process.stdin })) {
        const { method, args } = JSON.parse(line);
        let answer;
        try {
            if (!(method in commands)) throw new Error(`this engine's driver has no ${method}`);
            const result = await commands[method](...(args ?? []));
            answer = { result: result ?? null };
        } catch (error) {
            answer = { error: String(error?.stack ?? error) };
        }
        process.stdout.write(JSON.stringify(answer) + "\n");
    }
    await close();
}

// The page's errors, its failed requests and its error responses, in order, as puppeteer sees them.
export function watchProblems(page) {
    const problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("requestfailed", (request) => problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
    page.on("response", (response) => {
        if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
    });
    return problems;
}

// The commands chromium and Firefox carry out alike through puppeteer-core.
export function puppeteerCommands(page, problems) {
    // Resolves once the toy has drawn its next frame: in an animation frame callback asked for
    // now, which the browser runs after the toy's, asked for in its last frame.
    const nextFrame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
    return {
        // the screen the page is shown on: {width, height, deviceScaleFactor, isMobile, hasTouch}
        viewport: (screen) => page.setViewport(screen),
        goto: (url) => page.goto(url, { waitUntil: "load" }).then(() => null),
        reload: () => page.reload({ waitUntil: "load" }).then(() => null),
        offline: (offline) => page.setOfflineMode(offline),
        evaluate: (expression) => page.evaluate(expression),
        keyDown: (key) => page.keyboard.down(key),
        keyUp: (key) => page.keyboard.up(key),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        // the mouse's first button pressed on the first point, drawn through the others and let
        // go, the toy drawing a frame between any two of its moves, as it would for a hand at a
        // steady pace
        mouseDrag: (points) => dragCommand({
            down: async (point) => {
                await page.mouse.move(...point);
                await page.mouse.down();
            },
            move: (point) => page.mouse.move(...point),
            up: () => page.mouse.up(),
        }, nextFrame)(points, true),
        // a PNG of part of the page, as base64, in the screen's own pixels. Only what the view
        // shows: capturing beyond it resizes the view for a moment and fires the page's resize
        // event, and the page places its window again for the size it sees then.
        screenshot: (clip) => page.screenshot({ clip, encoding: "base64", captureBeyondViewport: false }),
        problems: () => problems.slice(),
        nextFrame,
    };
}

// A drag, from an engine's own way of putting a finger or the mouse's button down at [x, y], moving
// it there and lifting it: put down on the first point, drawn through the others and lifted; with
// `paced`, the toy draws a frame between any two of its moves, as it would for a hand at a steady
// pace.
export function dragCommand({ down, move, up }, nextFrame) {
    return async (points, paced = false) => {
        await down(points[0]);
        for (const point of points.slice(1)) {
            await move(point);
            if (paced) await nextFrame();
        }
        await up();
    };
}
