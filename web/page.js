// The page's side of the web game, run before the game's own JavaScript: the canvas, the command
// line from the page's address, the progress folder kept in IndexedDB, the safe area, and the
// one line shown when the game cannot run.
//
// The address: patrol.html plays the game (`patrol window`); ?level=N goes straight into level
// N; ?args=... gives the whole command line (words apart by spaces), and each ?file=URL@PATH
// is fetched into the page's file system first, as a test runs `patrol run --window` on a
// scenario of its own; ?draw=screenshots says nobody watches the page, so that a scenario run
// draws only its screenshots, as one on the offscreen driver does.
var Module = typeof Module !== "undefined" ? Module : {};
(function () {
  const status = document.getElementById("status");
  const say = (text) => {
    status.textContent = text;
    status.style.display = text ? "block" : "none";
  };
  const query = new URLSearchParams(location.search);
  const canvas = document.getElementById("canvas");
  Module.canvas = canvas;
  Module.patrolOutput = [];
  Module.patrolUnwatched = query.get("draw") === "screenshots";
  Module.print = (text) => { Module.patrolOutput.push(text); console.log(text); };
  Module.printErr = (text) => { Module.patrolOutput.push(text); console.warn(text); };
  Module.setStatus = (text) => say(text ? "Loading Patrol Missions… " + text.replace(/^[A-Za-z ]+\.\.\. ?/, "") : "");
  Module.patrolExited = (code) => { Module.patrolStatus = code; };
  Module.patrolFrameDrawn = () => {
    if (Module.patrolFirstFrameMs === undefined) Module.patrolFirstFrameMs = performance.now();
  };
  window.addEventListener("error", (e) => say("The game stopped: " + e.message));

  // No WebGL 2: one line, not a blank canvas; the game is not started.
  const probe = document.createElement("canvas");
  if (!probe.getContext("webgl2")) {
    Module.noInitialRun = true;
    (Module.preRun = Module.preRun || []).push(() => { addRunDependency("no-webgl2"); });
    say("This browser offers no WebGL 2, so Patrol Missions cannot be drawn here.");
    Module.setStatus = () => {};  // the line stays
    Module.patrolNoWebGL2 = true;
    return;
  }

  let args = ["window"];
  if (query.has("args")) args = query.get("args").split(" ").filter((w) => w);
  else if (query.has("level")) args.push("--level", query.get("level"));
  Module.arguments = args;

  // The safe area, as CSS pixels from each edge: left, top, right, bottom.
  const safe = document.getElementById("safe");
  const readInsets = () => {
    const s = getComputedStyle(safe);
    Module.patrolSafeInsets = [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom]
      .map((v) => parseFloat(v) || 0);
  };
  readInsets();
  window.addEventListener("resize", readInsets);

  const describe = (err) => (err && (err.message || err.name)) || String(err);
  // The progress folder ($XDG_DATA_HOME/patrol-missions) lives in IndexedDB: read before the game
  // starts, written after each commit (one write at a time; a commit during one writes again).
  let syncing = false, again = false;
  Module.patrolPersist = () => {
    if (!Module.patrolStoreMounted) return;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) Module.patrolStoreProblem = "the browser did not store it (" + describe(err) + ")";
      else Module.patrolSynced = (Module.patrolSynced || 0) + 1;
      if (again) { again = false; Module.patrolPersist(); }
    });
  };

  // (The assets' loader is on the list already.)
  (Module.preRun = Module.preRun || []).push(() => {
    ENV.PATROL_ASSETS = "/assets";
    ENV.XDG_DATA_HOME = "/data";
    FS.mkdir("/data");
    try {
      if (typeof indexedDB === "undefined") throw new Error("no IndexedDB");
      FS.mount(IDBFS, {}, "/data");
      addRunDependency("patrol-store");
      FS.syncfs(true, (err) => {
        if (err) Module.patrolStoreProblem = "the browser refused its storage (" + describe(err) + ")";
        else Module.patrolStoreMounted = true;
        removeRunDependency("patrol-store");
      });
    } catch (err) {
      Module.patrolStoreProblem = "the browser offers no storage (" + describe(err) + ")";
    }
    for (const spec of query.getAll("file")) {
      const at = spec.lastIndexOf("@");
      const url = spec.slice(0, at), path = spec.slice(at + 1);
      addRunDependency("file " + path);
      fetch(url).then((r) => {
        if (!r.ok) throw new Error("HTTP " + r.status);
        return r.arrayBuffer();
      }).then((bytes) => {
        FS.mkdirTree(path.slice(0, path.lastIndexOf("/")) || "/");
        FS.writeFile(path, new Uint8Array(bytes));
      }).catch((err) => {
        Module.printErr("page: cannot fetch " + url + ": " + describe(err));
      }).finally(() => removeRunDependency("file " + path));
    }
  });
})();
