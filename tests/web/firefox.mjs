// Debian's Firefox ESR, driven through puppeteer-core over WebDriver BiDi, in a real window on the
// X server the harness names in DISPLAY: headless, it offers no WebGL here. Its profile is the
// folder the harness gives, which may be a copy of one made before: a new profile takes Firefox
// 10 s or more to set up.
//
// usage: node firefox.mjs OPTIONS (driver.mjs says what they are and how the driver is spoken to)
import puppeteer from "puppeteer-core";
import { LAPTOP_WINDOW, options, puppeteerCommands, serve, dragCommand, watchProblems } from "./driver.mjs";

const { profile, downloads, languages, screen, webgl } = options;
const prefs = {
    // straight into the downloads folder, asking nothing
    "browser.download.dir": downloads,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": true,
    "browser.download.always_ask_before_handling_new_types": false,
    "browser.download.start_downloads_in_tmp_dir": false,
    "browser.helperApps.neverAsk.saveToDisk": "image/png",
    "webgl.disabled": !webgl,
    ...(languages ? { "intl.accept_languages": languages } : {}),
    // A touch screen: a coarse pointer that cannot hover, as a phone's media queries see it, and
    // touch events. Firefox takes neither from a viewport's emulation.
    ...(screen?.hasTouch ? { "ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1,
        "dom.w3c_touch_events.enabled": 1 } : {}),
};
const browser = await puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: "/usr/bin/firefox-esr",
    headless: false,
    userDataDir: profile,
    extraPrefsFirefox: prefs,
    args: [`--width=${LAPTOP_WINDOW.width}`, `--height=${LAPTOP_WINDOW.height}`],
    defaultViewport: LAPTOP_WINDOW,
});
const page = (await browser.pages())[0] ?? await browser.newPage();
const problems = watchProblems(page);
await page.setViewport(screen ?? LAPTOP_WINDOW);
const context = page.mainFrame().browsingContext;

const common = puppeteerCommands(page, problems);
// A finger's actions, in WebDriver BiDi's own terms: puppeteer's touchscreen sends properties
// that Firefox refuses.
const finger = (type, fields = {}) => context.performActions([
    { type: "pointer", id: "finger", parameters: { pointerType: "touch" }, actions: [{ type, ...fields }] }]);
const at = ([x, y]) => ({ x: Math.round(x), y: Math.round(y) });

await serve({
    ...common,
    // a finger's drag (driver.mjs says how)
    touch: dragCommand({
        down: async (point) => {
            await finger("pointerMove", at(point));
            await finger("pointerDown", { button: 0 });
        },
        move: (point) => finger("pointerMove", at(point)),
        up: () => finger("pointerUp", { button: 0 }),
    }, common.nextFrame),
}, () => browser.close());
