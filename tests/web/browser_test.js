// The web game in headless Chromium (WebGL 2 on SwiftShader), through its page: the reference
// scenarios of tests/reference/ run as `patrol run --window` runs them, their pictures compared
// with the references and their output with the native run's; level 1 played by taps and keys;
// progress kept across a reload; the canvas at the page's size and pixel ratio; and the faults: no
// storage (the save notice), a feed the browser refuses (one line), no WebGL 2 (one line).
//
// scripts/test-web builds the page, serves it and runs this file with node's test runner:
//   PATROL_WEB_URL   the served page's folder (http://127.0.0.1:PORT)
//   PATROL_NATIVE    the native patrol, for the output comparison (skipped when unset)
//   PATROL_WEB_SHOTS a folder for the page's pictures (not kept when unset)
//   PATROL_CHROMIUM  the browser (default: chromium on PATH)

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const base = process.env.PATROL_WEB_URL;
const native = process.env.PATROL_NATIVE;
const shots = process.env.PATROL_WEB_SHOTS;
const browserPath = process.env.PATROL_CHROMIUM ||
  execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
// SwiftShader is not llvmpipe (the references' rasteriser): a channel may differ by this much at
// an edge or in a blend, and this share of a picture's pixels may differ by more. Measured over
// the reference scenarios: at most 0.07% of a picture beyond 24 (text edges and thin lines).
const kChannelTolerance = 24;
const kPixelShare = 0.01;

const launch = (extra = []) => chromium.launch({
  executablePath: browserPath,
  args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--disable-background-networking", "--disable-component-update", "--no-first-run",
         "--disable-sync", "--disable-quic", ...extra],
});

// A page of the game at 1280x720 (as the reference runs), its console kept.
async function open(browser, query, options = {}) {
  const context = options.context || await browser.newContext({
    viewport: { width: 1280, height: 720 }, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${base}/patrol.html${query}`);
  return { context, page, errors };
}

// What a run printed, less what differs by nature between the page and the native program: the
// feed's address, and the browser's GL without base instances.
const comparable = (lines) => lines
  .filter((l) => !l.startsWith("window: GL without base instances"))
  .map((l) => l.replace(/http:\/\/127\.0\.0\.1:\d+(\/promo)?/g, "<feed>"));

// PATROL_WEB_SCENARIOS (names apart by commas) runs only those.
const only = (process.env.PATROL_WEB_SCENARIOS || "").split(",").filter((n) => n);
const scenarios = fs.readdirSync(path.join(root, "tests/reference"))
  .filter((f) => f.endsWith(".json")).map((f) => f.replace(/\.json$/, ""))
  .filter((n) => !only.length || only.includes(n)).sort();

test("the reference scenarios draw their pictures in the page", { timeout: 1800e3 }, async (t) => {
  const browser = await launch();
  try {
    for (const name of scenarios) {
      await t.test(name, async () => {
        // At the same path as the native run's, so that both print the same lines.
        const file = `tests/reference/${name}.json`;
        const args = `run --window ${file} --screenshots /shots`;
        const query = `?args=${encodeURIComponent(args)}` +
          `&file=${encodeURIComponent(`/${file}@/${file}`)}`;
        const { context, page, errors } = await open(browser, query);
        try {
          await page.waitForFunction(() => window.Module && Module.patrolStatus !== undefined,
                                     null, { timeout: 600e3, polling: 500 });
          const output = await page.evaluate(() => Module.patrolOutput);
          const status = await page.evaluate(() => Module.patrolStatus);
          assert.equal(status, 0, `${name} failed in the page:\n${output.join("\n")}`);
          assert.deepEqual(errors, []);
          // Each screenshot against its reference, decoded and compared in the page.
          const results = await page.evaluate(async ({ kChannelTolerance }) => {
            const decode = async (bytes) => {
              const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
              const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
              const g = canvas.getContext("2d");
              g.drawImage(bitmap, 0, 0);
              return g.getImageData(0, 0, bitmap.width, bitmap.height);
            };
            const out = [];
            for (const file of FS.readdir("/shots").filter((f) => f.endsWith(".png"))) {
              const mine = await decode(FS.readFile("/shots/" + file));
              const response = await fetch("/tests/reference/" + file);
              if (!response.ok) { out.push({ file, missing: true }); continue; }
              const theirs = await decode(new Uint8Array(await response.arrayBuffer()));
              if (mine.width !== theirs.width || mine.height !== theirs.height) {
                out.push({ file, size: [mine.width, mine.height, theirs.width, theirs.height] });
                continue;
              }
              let differing = 0, worst = 0;
              for (let i = 0; i < mine.data.length; i += 4) {
                let d = 0;
                for (let c = 0; c < 3; ++c) d = Math.max(d, Math.abs(mine.data[i + c] - theirs.data[i + c]));
                worst = Math.max(worst, d);
                if (d > kChannelTolerance) ++differing;
              }
              let drawn = "";
              for (const byte of FS.readFile("/shots/" + file)) drawn += String.fromCharCode(byte);
              out.push({ file, share: differing / (mine.width * mine.height), worst,
                         drawn: btoa(drawn) });
            }
            return out;
          }, { kChannelTolerance });
          assert.ok(results.length > 0, `${name}: no screenshot written`);
          for (const r of results) {
            // The page's pictures are kept for a look (PATROL_WEB_SHOTS, a folder).
            if (shots && r.drawn) {
              fs.mkdirSync(shots, { recursive: true });
              fs.writeFileSync(path.join(shots, r.file), Buffer.from(r.drawn, "base64"));
            }
            assert.ok(!r.missing, `${r.file}: no reference picture`);
            assert.ok(!r.size, `${r.file}: ${r.size && r.size.join("x")} (drawn x reference)`);
            console.log(`# ${r.file}: ${(r.share * 100).toFixed(3)}% of the pixels beyond ` +
                        `${kChannelTolerance}, the worst channel off by ${r.worst}`);
            assert.ok(r.share <= kPixelShare, `${r.file}: ${(r.share * 100).toFixed(2)}% of ` +
                      `its pixels differ from the reference by more than ${kChannelTolerance}`);
          }
          if (native) {
            let nativeOut = "";
            try {
              nativeOut = execFileSync(native, ["run", "--window", `tests/reference/${name}.json`,
                "--screenshots", fs.mkdtempSync("/tmp/patrol-web-native-")], {
                cwd: root, env: { ...process.env, SDL_VIDEODRIVER: "offscreen",
                                  LIBGL_ALWAYS_SOFTWARE: "1", LP_NUM_THREADS: "2" },
                stdio: ["ignore", "pipe", "pipe"] }).toString();
            } catch (e) {
              nativeOut = (e.stdout || "").toString();
            }
            const lines = nativeOut.split("\n").filter((l) => l !== "");
            assert.deepEqual(comparable(output), comparable(lines), `${name}: the page printed ` +
                             "other lines than the native run");
          }
        } finally {
          await context.close();
        }
      });
    }
  } finally {
    await browser.close();
  }
});

// Holds `key` for `seconds` of the page's time.
async function hold(page, key, seconds) {
  await page.keyboard.down(key);
  await page.waitForTimeout(seconds * 1000);
  await page.keyboard.up(key);
}

// The debug log's lines so far that hold `text`.
const logged = (page, text) => page.evaluate((t) => Module.patrolOutput.some((l) => l.includes(t)),
                                            text);

test("level 1 played to Level Complete by taps and keys", { timeout: 600e3 }, async () => {
  const browser = await launch();
  try {
    const { context, page, errors } = await open(browser, `?args=${encodeURIComponent("window --level 1 --log")}`);
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    await page.waitForTimeout(2000);
    // The briefing's Start button, by a finger; then the tutorial's prompts, each by its key or
    // by the mouse, as the level's autoplay plays them.
    await page.touchscreen.tap(640, 528);
    await page.waitForTimeout(1500);
    // The first two prompts by two fingers at once, as a phone is held: one keeps the
    // accelerator down while the other turns the wheel (the steering prompt is taken only from
    // a second finger that the game tells apart from the first).
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    const pedal = { x: 1175, y: 570, id: 1 };
    await touch("touchStart", [pedal]);
    await page.waitForTimeout(150);
    await touch("touchStart", [pedal, { x: 170, y: 450, id: 2 }]);
    for (const [x, y] of [[200, 455], [225, 470], [245, 490], [262, 515]]) {
      await page.waitForTimeout(40);
      await touch("touchMove", [pedal, { x, y, id: 2 }]);
    }
    await page.waitForTimeout(100);
    await touch("touchEnd", [pedal]);
    await touch("touchEnd", []);
    assert.ok(await logged(page, "First Click1"), "the accelerator pedal did not take the finger");
    await page.waitForTimeout(2000);
    await hold(page, "Space", 0.3);
    await page.waitForTimeout(2000);
    await page.mouse.move(640, 300);
    await page.mouse.down();
    await page.mouse.move(700, 300, { steps: 5 });
    await page.mouse.up();
    await page.waitForTimeout(2000);
    for (const key of ["f", "m", "Escape", "Escape", "Escape", "n"]) {
      await page.keyboard.press(key);
      await page.waitForTimeout(2000);
    }
    // North up the avenue to the beacon, where the partner gets out and walks to her post (the
    // car stops there by itself).
    await page.keyboard.down("w");
    await page.waitForFunction(() => Module.patrolOutput.some((l) => l.includes("Level Complete")),
                               null, { timeout: 240e3, polling: 500 });
    await page.keyboard.up("w");
    assert.ok(await logged(page, "Level Complete"));
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await browser.close();
  }
});

test("progress saved in the page is there after a reload", { timeout: 300e3 }, async () => {
  const browser = await launch();
  try {
    // Straight into level 3, which unlocks it in the store; the page writes IndexedDB after the
    // commit. Then the page is reloaded and a scenario run in it reads the store.
    const { context, page, errors } = await open(browser, "?level=3");
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    await page.waitForFunction(() => (Module.patrolSynced || 0) > 0, null, { timeout: 60e3 });
    const args = "run /t/kept.json --data-dir /data/patrol-missions";
    await page.goto(`${base}/patrol.html?args=${encodeURIComponent(args)}` +
                    `&file=${encodeURIComponent("/tests/web/progress_kept.json@/t/kept.json")}`);
    await page.waitForFunction(() => window.Module && Module.patrolStatus !== undefined, null,
                               { timeout: 120e3 });
    const output = await page.evaluate(() => Module.patrolOutput.join("\n"));
    assert.equal(await page.evaluate(() => Module.patrolStatus), 0, output);
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await browser.close();
  }
});

test("a page that cannot store says progress will not be saved, and plays on", { timeout: 180e3 },
     async () => {
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    // A private window that offers no IndexedDB.
    await context.addInitScript(() => {
      Object.defineProperty(window, "indexedDB", { value: undefined });
      window.Module = { postMainLoop() { window.patrolFrames = (window.patrolFrames || 0) + 1; } };
    });
    const { page, errors } = await open(browser, `?args=${encodeURIComponent("window --log")}`,
                                        { context });
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    await page.waitForTimeout(4000);  // past the splash, into the menu
    const output = await page.evaluate(() => Module.patrolOutput);
    assert.ok(output.some((l) => /^progress will not be saved: .*the browser offers no storage/.test(l)),
              output.join("\n"));
    const frames = await page.evaluate(() => window.patrolFrames);
    await page.waitForTimeout(1000);
    assert.ok(await page.evaluate(() => window.patrolFrames) > frames, "the game plays on");
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test("a feed the browser refuses (another origin, no CORS) is one line", { timeout: 180e3 },
     async () => {
  const browser = await launch();
  try {
    // localhost is another origin than 127.0.0.1, and the page's server allows none.
    const feed = base.replace("127.0.0.1", "localhost") + "/promo/Int_Lumo_Google.xml";
    const sets = ["android", "ios", "web"].map((p) => `--set promo.feed_url.${p}=${feed}`).join(" ");
    const { page, errors } = await open(browser,
      `?args=${encodeURIComponent(`window --log ${sets}`)}`);
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    await page.waitForFunction(() => Module.patrolOutput.some((l) => /CORS/.test(l)), null,
                               { timeout: 30e3 });
    const refused = (await page.evaluate(() => Module.patrolOutput))
      .filter((l) => l.includes("the browser did not fetch the URL"));
    assert.ok(refused.length >= 1 && refused.every((l) => !l.includes("\n")), refused.join("\n"));
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test("the canvas fills the page at the device's pixel ratio and follows its size", { timeout: 180e3 },
     async () => {
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 },
                                               deviceScaleFactor: 2 });
    const { page, errors } = await open(browser, "", { context });
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    const size = () => page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    assert.deepEqual(await size(), [1600, 1200]);
    await page.setViewportSize({ width: 1024, height: 640 });
    await page.waitForFunction(() => Module.canvas.width === 2048, null, { timeout: 10e3 });
    assert.deepEqual(await size(), [2048, 1280]);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test("without WebGL 2 the page says so in one line", { timeout: 120e3 }, async () => {
  const browser = await launch(["--disable-webgl2"]);
  try {
    const { page } = await open(browser, "");
    await page.waitForFunction(() => window.Module && Module.patrolNoWebGL2, null,
                               { timeout: 60e3 });
    const line = await page.textContent("#status");
    assert.match(line, /no WebGL 2/);
  } finally {
    await browser.close();
  }
});
