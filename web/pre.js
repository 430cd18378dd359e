// pre.js - runs before the game in the page: its flags, the download of the code and the content
// packages with real figures, the persistent store, the render scale, and a phone's life cycle
// (hidden, blurred, upright, lost touches, the back button, the wake lock).
//
// Page address parameters:
//   args=...      extra command-line flags, separated by spaces (e.g. "--events - --seed 4")
//   input=...     the text of an input timeline, played with --input
//   report=URL    also POST every output line to URL (the browser test's collector)
//   fullscreen=0  do not ask for fullscreen and landscape on the first touch
//   scale=S       a fixed render scale (1 draws CSS pixels; the device ratio at most); else the
//                 renderScale setting, else chosen from the frame time
//   sw=0          no service worker (set by the shell)
(function () {
  var params = new URLSearchParams(location.search);
  var site = Module.ghSite || { packages: {}, scenes: {} };
  var args = (params.get('args') || '').split(' ').filter(function (s) { return s.length > 0; });
  if (args.indexOf('--size') < 0)
    args.push('--size', Math.max(64, window.innerWidth | 0) + 'x' + Math.max(64, window.innerHeight | 0));
  var input = params.get('input');
  if (input !== null) args.push('--input', '/tmp/timeline.txt');
  Module.arguments = args;

  // ------------------------------------------------------------------------------------------
  // Output lines go to the console; with report= they are also sent in batches to a collector.
  var reportUrl = params.get('report');
  var pending = [];
  var flushTimer = 0;
  function sendPending() {
    flushTimer = 0;
    if (!pending.length) return;
    var body = pending.join('\n') + '\n';
    pending = [];
    fetch(reportUrl, { method: 'POST', body: body, keepalive: true }).catch(function () {});
  }
  function report(line) {
    if (!reportUrl) return;
    pending.push(line);
    if (!flushTimer) flushTimer = setTimeout(sendPending, 100);
  }
  function reportPage(what, extra) {
    var e = { kind: 'page', what: what, ms: Math.round(performance.now()) };
    for (var k in extra || {}) e[k] = extra[k];
    report(JSON.stringify(e));
  }
  Module.ghReport = report;
  Module.print = function (text) {
    console.log(text);
    report(text);
    // Scene changes also get the page's clock, for the start-up benchmark.
    if (text.indexOf('"kind":"scene"') >= 0) report(JSON.stringify({ kind: 'page', what: 'scene', line: text, ms: performance.now() }));
  };
  Module.printErr = function (text) { console.warn(text); report(JSON.stringify({ kind: 'stderr', text: text })); };

  // ------------------------------------------------------------------------------------------
  // The download: the code and the core package, with the bytes counted as they arrive.
  var statusEl = document.getElementById('status');
  var progress = { loaded: {}, total: (site.wasm ? site.wasm.size : 0) + (site.packages.core ? site.packages.core.size : 0) };
  function mb(n) { return (n / 1048576).toFixed(1); }
  function showProgress() {
    var got = 0;
    for (var k in progress.loaded) got += progress.loaded[k];
    var total = Math.max(progress.total, got, 1);
    var fill = document.getElementById('bar-fill'), figures = document.getElementById('figures');
    if (fill) fill.style.width = (100 * got / total).toFixed(1) + '%';
    if (figures) figures.textContent = mb(got) + ' / ' + mb(total) + ' MB';
    if (got >= total && typeof ghText === 'function') document.getElementById('status-text').textContent = ghText('starting');
  }
  // Fetches a file of the site; onChunk(bytes so far). Resolves to a Response-like body stream
  // or the whole bytes.
  function fetchCounted(url, key) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      if (!response.body || !response.body.getReader) return response.arrayBuffer().then(function (b) { progress.loaded[key] = b.byteLength; showProgress(); return new Uint8Array(b); });
      var reader = response.body.getReader(), chunks = [], size = 0;
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) {
            var all = new Uint8Array(size), at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            return all;
          }
          chunks.push(r.value); size += r.value.length;
          progress.loaded[key] = size; showProgress();
          return pump();
        });
      }
      return pump();
    });
  }
  if (site.wasm) {
    Module.instantiateWasm = function (imports, receive) {
      fetchCounted(site.wasm.url, 'wasm').then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      }).then(function (r) { receive(r.instance, r.module); }, function (e) {
        Module.printErr('cannot start the game: ' + e);
      });
      return {};
    };
  }

  // A package: u32 header length, JSON header {"files": [[path, offset, size]]}, the bytes.
  function mountPackage(bytes) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var headLen = view.getUint32(0, true);
    var head = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + headLen)));
    var base = 4 + headLen;
    head.files.forEach(function (f) {
      var dir = f[0].slice(0, f[0].lastIndexOf('/'));
      if (dir) FS.mkdirTree(dir);
      FS.writeFile(f[0], bytes.subarray(base + f[1], base + f[1] + f[2]));
    });
    return head.files.length;
  }

  // Level packages, fetched when a level is chosen: 'loading', 'ready' or a retry time.
  var packageState = {};
  function fetchPackage(name) {
    var p = site.packages[name];
    if (!p || packageState[name] === 'loading' || packageState[name] === 'ready') return;
    packageState[name] = 'loading';
    var t0 = performance.now();
    fetchCounted(p.url, name).then(function (bytes) {
      var n = mountPackage(bytes);
      packageState[name] = 'ready';
      reportPage('package', { name: name, files: n, bytes: bytes.length, fetchMs: Math.round(performance.now() - t0) });
    }, function (e) {
      packageState[name] = performance.now() + 3000;  // offline and not kept: try again shortly
      console.warn('cannot fetch ' + p.url + ': ' + e);
      reportPage('package-failed', { name: name, error: String(e) });
    });
  }
  // Asked by the game before it loads a scene, every frame until it says yes.
  Module.ghSceneReady = function (scene) {
    var ready = 1;
    (site.scenes[scene] || []).forEach(function (name) {
      var s = packageState[name];
      if (s === 'ready') return;
      ready = 0;
      if (s === undefined || (typeof s === 'number' && performance.now() > s)) fetchPackage(name);
    });
    return ready;
  };
  Module.ghPrefetchScene = function (scene) { (site.scenes[scene] || []).forEach(fetchPackage); };

  // ------------------------------------------------------------------------------------------
  // The store: the game's files under /persist are mirrored in the page's local storage, which
  // is written synchronously, so nothing is lost when the page goes away a moment later.
  var STORE_PREFIX = 'grinhouse:';
  function storeFiles(dir, out) {
    FS.readdir(dir).forEach(function (n) {
      if (n === '.' || n === '..') return;
      var p = dir + '/' + n, st = FS.stat(p);
      if (FS.isDir(st.mode)) storeFiles(p, out); else out.push(p);
    });
    return out;
  }
  Module.ghSyncStore = function () {
    try {
      var files = storeFiles('/persist', []), kept = {};
      files.forEach(function (p) { localStorage.setItem(STORE_PREFIX + p, FS.readFile(p, { encoding: 'utf8' })); kept[STORE_PREFIX + p] = 1; });
      for (var i = localStorage.length - 1; i >= 0; i--) {
        var k = localStorage.key(i);
        if (k.indexOf(STORE_PREFIX + '/persist/') === 0 && !kept[k]) localStorage.removeItem(k);
      }
      reportPage('store-saved');
    } catch (e) {
      console.warn('store: cannot save the settings in the page\'s storage: ' + e);
    }
  };
  function restoreStore() {
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var k = localStorage.key(i);
        if (k.indexOf(STORE_PREFIX + '/persist/') !== 0) continue;
        var p = k.slice(STORE_PREFIX.length);
        FS.mkdirTree(p.slice(0, p.lastIndexOf('/')));
        FS.writeFile(p, localStorage.getItem(k));
      }
    } catch (e) {
      console.warn('store: cannot read the saved settings: ' + e);
    }
  }
  function flushStore() { if (Module.calledRun && Module._gh_page_flush_store) Module._gh_page_flush_store(); }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.XDG_DATA_HOME = '/persist';
    FS.mkdir('/persist');
    restoreStore();
    if (input !== null) FS.writeFile('/tmp/timeline.txt', input);
    if (site.packages.core) {
      addRunDependency('core');
      fetchCounted(site.packages.core.url, 'core').then(function (bytes) {
        mountPackage(bytes);
        removeRunDependency('core');
      }, function (e) {
        document.getElementById('status-text').textContent = ghText('offline');
        Module.printErr('cannot fetch the game\'s content: ' + e);
      });
    }
  });

  // ------------------------------------------------------------------------------------------
  // Render scale: the canvas is drawn at CSS pixels times a scale between 1 and the device ratio
  // and stretched by the page. It starts at the device ratio and steps down while frames are
  // slow (the fill rate of a phone's GPU is what runs out); a setting or scale= fixes it.
  var fixedScale = parseFloat(params.get('scale')) || 0;
  var scale = 0, intervals = [], lastFrame = 0, frameStart = 0, stepDownAt = 0;
  Module.ghSetRenderScale = function (s) { if (!fixedScale && s > 0) fixedScale = s; };
  function applyScale(now) {
    var c = Module.canvas, dpr = window.devicePixelRatio || 1;
    if (fixedScale) scale = Math.min(Math.max(fixedScale, 1), Math.max(dpr, 1));
    else if (!scale || scale > dpr) scale = Math.max(dpr, 1);
    if (lastFrame) {
      var dt = now - lastFrame;
      if (dt < 250) intervals.push(dt);  // a scene load's hitch says nothing about drawing
      if (intervals.length > 40) intervals.shift();
    }
    lastFrame = now;
    if (!fixedScale && scale > 1 && intervals.length >= 20 && now > stepDownAt) {
      var sorted = intervals.slice().sort(function (a, b) { return a - b; });
      var median = sorted[sorted.length >> 1];
      if (median > 25) {  // under 40 frames a second: a quarter fewer pixels a side
        scale = Math.max(1, scale * 0.75);
        if (scale < 1.05) scale = 1;
        intervals = [];
        stepDownAt = now + 500;
        reportPage('render-scale', { scale: +scale.toFixed(3), medianFrameMs: +median.toFixed(1) });
      }
    }
    var w = Math.max(1, Math.round(c.clientWidth * scale)), h = Math.max(1, Math.round(c.clientHeight * scale));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    Module.ghRenderScale = { scale: scale, devicePixelRatio: dpr, width: w, height: h, fixed: !!fixedScale };
    readScreen(c.clientWidth, c.clientHeight);
  }

  // What the interface sizes itself by: CSS pixels an inch (a phone's CSS pixel is about 1/160
  // inch, a monitor's 1/96) and the safe-area insets (notch, rounded corners, home bar) in CSS
  // pixels, read again whenever the page's size changes or once a second.
  var safeProbe = null, screenKey = '', screenReadAt = 0;
  function readScreen(cssW, cssH) {
    var now = performance.now(), key = cssW + 'x' + cssH + '@' + scale;
    if (key === screenKey && now - screenReadAt < 1000) return;
    screenKey = key; screenReadAt = now;
    if (!safeProbe) {
      safeProbe = document.createElement('div');
      safeProbe.style.cssText = 'position:fixed;inset:0;visibility:hidden;pointer-events:none;' +
        'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
      document.body.appendChild(safeProbe);
    }
    var st = getComputedStyle(safeProbe), px = function (v) { return parseFloat(v) || 0; };
    var coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    Module.ghScreen = { cssPerInch: coarse ? 160 : 96, scale: scale,
                        insets: [px(st.paddingLeft), px(st.paddingTop), px(st.paddingRight), px(st.paddingBottom)] };
  }

  // Frame work time, from the start of the game's frame function to its end.
  Module.ghFrames = { count: 0, totalMs: 0, maxMs: 0, reset: function () { this.count = 0; this.totalMs = 0; this.maxMs = 0; } };
  Module.preMainLoop = function () {
    frameStart = performance.now();
    applyScale(frameStart);
    // Away, the sound stays off even if something resumes the audio context meanwhile.
    var ctx = away > 0 && audioContext();
    if (ctx && ctx.state === 'running') ctx.suspend().catch(function () {});
  };
  Module.postMainLoop = function () {
    var ms = performance.now() - frameStart, f = Module.ghFrames;
    if (f.count === 0 && !Module.ghFirstFrameMs) {
      Module.ghFirstFrameMs = performance.now();
      statusEl.classList.add('done');
      reportPage('first-frame', { ms: Module.ghFirstFrameMs });
      startLifeCycle();
    }
    f.count++; f.totalMs += ms; if (ms > f.maxMs) f.maxMs = ms;
  };

  // ------------------------------------------------------------------------------------------
  // A phone's life cycle. Away (hidden, blurred, upright) the game opens its pause window, lets
  // go of the fingers, writes the store and stands still; its sound stops with it.
  var upright = window.matchMedia ? window.matchMedia('(orientation: portrait) and (pointer: coarse)') : null;
  var blurred = false, away = -1, lifeStarted = false;
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function updateAway() {
    if (!lifeStarted) return;
    var mask = (document.visibilityState === 'hidden' ? 1 : 0) | (blurred ? 2 : 0) | (upright && upright.matches ? 4 : 0);
    if (mask === away) return;
    away = mask;
    Module._gh_page_away(mask);
    var ctx = audioContext();
    if (ctx) { if (mask) ctx.suspend().catch(function () {}); else if (ctx.state === 'suspended') ctx.resume().catch(function () {}); }
    reportPage('away', { mask: mask });
    updateWakeLock();
  }
  Module.ghAway = function () { return away; };

  // The device's back button: the page keeps an entry of its own in the history, so going back
  // lands here; the game gets its back key and the entry is put back.
  var historyArmed = false;
  function armHistory() {
    if (historyArmed) return;
    historyArmed = true;
    if (!history.state || history.state.grinhouse !== 'game') history.pushState({ grinhouse: 'game' }, '');
  }
  window.addEventListener('popstate', function () {
    if (history.state && history.state.grinhouse === 'game') return;
    history.pushState({ grinhouse: 'game' }, '');
    if (Module._gh_page_back) Module._gh_page_back();
    reportPage('back');
  });

  // Screen wake lock while a level is played and the page is in front.
  var inLevel = false, wakeLock = null;
  function updateWakeLock() {
    var want = inLevel && away === 0;
    if (want && !wakeLock && navigator.wakeLock) {
      wakeLock = 'asking';
      navigator.wakeLock.request('screen').then(function (lock) {
        wakeLock = lock;
        lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
        if (!(inLevel && away === 0)) updateWakeLock();
        reportPage('wake-lock', { held: true });
      }, function () { wakeLock = null; });
    } else if (!want && wakeLock && wakeLock !== 'asking') {
      var lock = wakeLock;
      wakeLock = null;
      lock.release().catch(function () {});
      reportPage('wake-lock', { held: false });
    }
  }
  // Called by the game after every scene load.
  Module.ghSceneLoaded = function (name) {
    inLevel = /^\d+$/.test(name);
    updateWakeLock();
  };

  function startLifeCycle() {
    if (lifeStarted) return;
    lifeStarted = true;
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') flushStore();
      updateAway();
    });
    window.addEventListener('pagehide', flushStore);
    window.addEventListener('blur', function () { blurred = true; updateAway(); });
    window.addEventListener('focus', function () { blurred = false; updateAway(); });
    if (upright) {
      if (upright.addEventListener) upright.addEventListener('change', updateAway);
      else upright.addListener(updateAway);
    }
    window.addEventListener('resize', updateAway);
    Module.canvas.addEventListener('touchcancel', function () {
      if (Module._gh_page_touches_lost) Module._gh_page_touches_lost();
      reportPage('touches-lost');
    }, true);
    ['touchend', 'pointerup', 'keydown'].forEach(function (k) { document.addEventListener(k, armHistory, { capture: true, once: true }); });
    away = -1;
    updateAway();
  }

  // Phones: fullscreen and landscape need a user gesture, so they wait for the first touch.
  if (params.get('fullscreen') !== '0') {
    var askOnce = function () {
      document.removeEventListener('touchend', askOnce, true);
      var el = document.documentElement;
      if (!document.fullscreenElement && el.requestFullscreen) {
        el.requestFullscreen({ navigationUI: 'hide' }).then(function () {
          if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
        }).catch(function () {});
      }
    };
    document.addEventListener('touchend', askOnce, true);
  }
})();
