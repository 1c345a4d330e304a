// The web game's figures in headless Chromium (SwiftShader): the page's load to its first drawn
// frame, and level 2's frames while the player drives (the game's frame callback, and the
// browser's frame to frame, which includes the drawing), median and 95th percentile.
//   PATROL_WEB_URL=http://127.0.0.1:PORT node tests/web/figures.js
// (scripts/web serves the page; run under `taskset -c 0,1` beside the native benchmark.)

import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

const base = process.env.PATROL_WEB_URL;
const browserPath = process.env.PATROL_CHROMIUM ||
  execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const browser = await chromium.launch({
  executablePath: browserPath,
  args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--disable-background-networking", "--disable-component-update", "--no-first-run",
         "--disable-sync", "--disable-quic"],
});
const stats = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return `median ${at(0.5).toFixed(1)} ms, 95th percentile ${at(0.95).toFixed(1)} ms (${v.length} frames)`;
};
try {
  const loads = [];
  for (let i = 0; i < 3; ++i) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.goto(`${base}/patrol.html`);
    await page.waitForFunction(() => window.Module && Module.patrolFirstFrameMs !== undefined,
                               null, { timeout: 120e3 });
    loads.push(await page.evaluate(() => Module.patrolFirstFrameMs));
    await context.close();
  }
  console.log(`load to the first drawn frame: ${loads.map((t) => t.toFixed(0)).join(", ")} ms`);

  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${base}/patrol.html?level=2`);
  await page.waitForFunction(() => Module.patrolFirstFrameMs !== undefined, null,
                             { timeout: 120e3 });
  await page.waitForTimeout(2000);
  await page.touchscreen.tap(640, 528);  // the briefing's Start
  await page.waitForTimeout(1000);
  await page.evaluate(() => {
    Module.patrolCallbacks = [];
    Module.patrolIntervals = [];
    let start = 0, last = 0;
    Module.preMainLoop = () => { start = performance.now(); };
    Module.postMainLoop = () => {
      const now = performance.now();
      Module.patrolCallbacks.push(now - start);
      if (last) Module.patrolIntervals.push(now - last);
      last = now;
    };
  });
  await page.keyboard.down("w");
  await page.waitForTimeout(10000);
  await page.keyboard.up("w");
  const { callbacks, intervals } = await page.evaluate(() => ({
    callbacks: Module.patrolCallbacks, intervals: Module.patrolIntervals }));
  console.log(`level 2, driving: the frame callback ${stats(callbacks)}`);
  console.log(`level 2, driving: frame to frame ${stats(intervals)}`);
  await context.close();
} finally {
  await browser.close();
}
