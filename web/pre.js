// pre.js - runs before the game in the page: its flags, the persistent store in IndexedDB, the
// event stream to the console (and to a collector when asked), frame timing, and the phone's
// fullscreen landscape on the first touch.
//
// Page address parameters:
//   args=...      extra command-line flags, separated by spaces (e.g. "--events - --seed 4")
//   input=...     the text of an input timeline, played with --input
//   report=URL    also POST every output line to URL (the browser test's collector)
//   fullscreen=0  do not ask for fullscreen and landscape on the first touch
(function () {
  var params = new URLSearchParams(location.search);
  var args = (params.get('args') || '').split(' ').filter(function (s) { return s.length > 0; });
  if (args.indexOf('--size') < 0)
    args.push('--size', Math.max(64, window.innerWidth | 0) + 'x' + Math.max(64, window.innerHeight | 0));
  var input = params.get('input');
  if (input !== null) args.push('--input', '/tmp/timeline.txt');
  Module.arguments = args;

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
  Module.ghReport = report;
  Module.print = function (text) {
    console.log(text);
    report(text);
    // Scene changes also get the page's clock, for the start-up benchmark.
    if (text.indexOf('"kind":"scene"') >= 0) report(JSON.stringify({ kind: 'page', what: 'scene', line: text, ms: performance.now() }));
  };
  Module.printErr = function (text) { console.warn(text); report(JSON.stringify({ kind: 'stderr', text: text })); };

  // Frame work time, from the start of the game's frame function to its end.
  var frameStart = 0;
  Module.ghFrames = { count: 0, totalMs: 0, maxMs: 0, reset: function () { this.count = 0; this.totalMs = 0; this.maxMs = 0; } };
  Module.preMainLoop = function () { frameStart = performance.now(); };
  Module.postMainLoop = function () {
    var ms = performance.now() - frameStart, f = Module.ghFrames;
    if (f.count === 0 && !Module.ghFirstFrameMs) {
      Module.ghFirstFrameMs = performance.now();
      Module.setStatus('');
      report(JSON.stringify({ kind: 'page', what: 'first-frame', ms: Module.ghFirstFrameMs }));
    }
    f.count++; f.totalMs += ms; if (ms > f.maxMs) f.maxMs = ms;
  };

  // The store's file lives under /persist, which IndexedDB keeps across visits. Loaded before
  // main() runs; written back after every flush of the store, one sync at a time.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    ENV.XDG_DATA_HOME = '/persist';
    FS.mkdir('/persist');
    FS.mount(IDBFS, {}, '/persist');
    if (input !== null) FS.writeFile('/tmp/timeline.txt', input);
    addRunDependency('persist');
    FS.syncfs(true, function (err) {
      if (err) console.warn('store: cannot read the saved settings from IndexedDB: ' + err);
      removeRunDependency('persist');
    });
  });
  var syncing = false, again = false;
  Module.ghSyncStore = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('store: cannot save the settings to IndexedDB: ' + err);
      else report(JSON.stringify({ kind: 'page', what: 'store-saved', ms: performance.now() }));
      if (again) { again = false; Module.ghSyncStore(); }
    });
  };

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
