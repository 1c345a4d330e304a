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
// feed's address, the browser's GL without base instances, and why a transfer could not connect
// (the browser does not tell a refused connection from CORS).
const comparable = (lines) => lines
  .filter((l) => !l.startsWith("window: GL without base instances"))
  .map((l) => l.replace(/http:\/\/127\.0\.0\.1:\d+(\/promo)?/g, "<feed>")
    .replace(/ERROR: (Failed to connect to .*|the browser did not fetch the URL .*)$/,
             "ERROR: <not connected>"));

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
        // Nobody watches: only the screenshots are drawn, as on the native offscreen driver.
        const query = `?draw=screenshots&args=${encodeURIComponent(args)}` +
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

// An object of the game played in the page (patrol_page_object): {active, position, forward},
// or null.
const where = (page, name) => page.evaluate((n) => {
  const answer = Module.ccall("patrol_page_object", "string", ["string"], [n]);
  return answer ? JSON.parse(answer) : null;
}, name);

// Drives `car` through `route` (object names) by the keys a player holds: W and Space for the
// speed, A and D for the wheel, looking where the car is between presses, as a driver looks at
// the road. Ends when `done` says so.
async function driveByKeys(page, car, route, done, seconds) {
  const held = new Set();
  const hold = async (keys) => {
    for (const k of [...held]) if (!keys.includes(k)) { await page.keyboard.up(k); held.delete(k); }
    for (const k of keys) if (!held.has(k)) { await page.keyboard.down(k); held.add(k); }
  };
  const goals = [];
  for (const name of route) goals.push((await where(page, name)).position);
  let last = null, speed = 0, next = 0;
  const until = Date.now() + seconds * 1000;
  try {
    while (!(await done())) {
      const { position: p, forward: f } = await where(page, car);
      assert.ok(Date.now() < until, `the car did not get through ${route.join(", ")} in ` +
                `${seconds} s: it stands at ${p.map((v) => v.toFixed(1))}, on its way to ${route[next]}`);
      const now = performance.now();
      if (last) {
        const dt = (now - last.t) / 1000;
        if (dt > 0) speed = Math.hypot(p[0] - last.p[0], p[2] - last.p[2]) / dt;
      }
      last = { p, t: now };
      const g = goals[next];
      const to = [g[0] - p[0], g[2] - p[2]];
      const dist = Math.hypot(to[0], to[1]);
      if (next < goals.length - 1 && dist < 5) { ++next; continue; }
      // The goal's angle off the car's nose, right positive (the side is up x forward).
      const ahead = to[0] * f[0] + to[1] * f[2], side = to[0] * f[2] - to[1] * f[0];
      const angle = Math.atan2(side, ahead) * 180 / Math.PI;
      const wanted = Math.abs(angle) > 30 || dist < 15 ? 3 : 7;  // metres a second
      const keys = [];
      if (speed < wanted) keys.push("w");
      else if (speed > wanted + 2) keys.push("Space");
      if (angle > 4) keys.push("d");
      else if (angle < -4) keys.push("a");
      await hold(keys);
      await page.waitForTimeout(40);
    }
  } finally {
    await hold(["Space"]);
    await page.waitForTimeout(200);
    await hold([]);
  }
}

test("level 1 played to Level Complete by taps and keys", { timeout: 600e3 }, async () => {
  const browser = await launch();
  try {
    // No traffic: the town's cars would make the drive a different one at each run.
    const { context, page, errors } = await open(browser,
      `?args=${encodeURIComponent("window --level 1 --log --set world.traffic=false")}`);
    await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                               { timeout: 120e3 });
    await page.waitForTimeout(2000);
    // The briefing's Start button, by a finger.
    await page.touchscreen.tap(640, 528);
    await page.waitForTimeout(1500);
    // The tutorial's prompts, each by a finger, a key or the mouse. The first two by two
    // fingers at once, as a phone is held: one keeps the accelerator down while the other
    // turns the wheel (the steering prompt is taken only from a second finger that the game
    // tells apart from the first).
    const prompt = async (n) => (await where(page, `L1Prompt${n}`)).active;
    assert.ok(await prompt(1), "the first prompt is not shown");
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
    // The prompts after the first two come a second apart.
    const next = async (n, what) => {
      await page.waitForFunction((name) => JSON.parse(Module.ccall("patrol_page_object",
        "string", ["string"], [name]) || "{}").active, `L1Prompt${n}`, { timeout: 20e3 })
        .catch(() => assert.fail(`the prompt after ${what} did not come`));
      await page.waitForTimeout(300);
    };
    await next(3, "the two fingers");
    await hold(page, "Space", 0.3);
    await next(4, "the brake");
    await page.mouse.move(640, 300);
    await page.mouse.down();
    await page.mouse.move(700, 300, { steps: 5 });
    await page.mouse.up();
    await next(5, "the look around");
    // Fire; the briefing opened and closed; the pause and back: a key each.
    for (const key of ["f", "m", "Escape", "Escape", "Escape"]) {
      await page.keyboard.press(key);
      await page.waitForTimeout(1500);
    }
    assert.ok(await prompt(9), "the minimap's prompt did not come");
    // The minimap's key opens the town map, and closes it.
    await page.keyboard.press("n");
    await page.waitForTimeout(1000);
    assert.ok((await where(page, "townmap")).active, "the town map did not open");
    await page.keyboard.press("n");
    await page.waitForTimeout(1500);
    assert.ok(!(await where(page, "townmap")).active, "the town map did not close");
    assert.ok(!(await prompt(9)), "the minimap's prompt stayed");
    // The streets to the beacon, where the partner gets out and walks to her post.
    await driveByKeys(page, "PoliceCar", ["L1Way1", "L1Way2", "L1Way3", "L1Way4", "L1Arrival"],
                      () => logged(page, "Level Complete"), 300);
    assert.ok(await logged(page, "Level Complete"));
    assert.deepEqual(errors, []);
    await context.close();
  } finally {
    await browser.close();
  }
});

test("a link opens in a new tab, once for a finger's tap and once for a click", { timeout: 180e3 },
     async () => {
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 },
                                               hasTouch: true });
    // Nothing leaves the machine: a request for another host is noted and refused.
    const away = [];
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (/^http:\/\/127\.0\.0\.1[:/]/.test(url)) return route.continue();
      away.push(url);
      return route.abort();
    });
    const { page, errors } = await open(browser, `?args=${encodeURIComponent("window --log")}`,
                                        { context });
    // A first run: the menu under the privacy panel.
    await page.waitForFunction(() => window.Module && Module.patrolFirstFrameMs !== undefined &&
      (JSON.parse(Module.ccall("patrol_page_object", "string", ["string"],
                               ["pnPrivacyPolicy"]) || "{}").active), null, { timeout: 120e3 });
    await page.waitForTimeout(1000);
    const tabs = () => context.pages().length - 1;
    const policy = (u) => u.includes("privacy-policy");
    await page.touchscreen.tap(470, 520);  // Privacy Policy
    await page.waitForTimeout(2500);  // a second, mouse, tap would have come by now
    assert.equal(tabs(), 1, "a finger's tap opened other than one tab");
    // (The browser may ask for a refused page more than once.)
    assert.ok(away.length > 0 && away.every(policy), away.join("\n"));
    await page.mouse.click(470, 520);
    await page.waitForTimeout(2500);
    assert.equal(tabs(), 2, "a click opened other than one more tab");
    assert.ok(away.every(policy), away.join("\n"));
    assert.ok((await where(page, "pnPrivacyPolicy")).active, "the game's page left its menu");
    assert.deepEqual(errors, []);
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
