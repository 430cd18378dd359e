// browser_test.mjs - plays the browser build in headless Chromium as a phone would: waits for the
// menu, taps into level 1, holds the movement stick while a second finger swipes the look pad,
// then reloads the page and checks that the store kept a setting. The page sends its event
// stream (--events -) to this script's own server on 127.0.0.1.
//
//   node browser_test.mjs [--app DIR] [--bench] [--log FILE]
// --bench prints start-up and level-1 frame timings as JSON instead of checking the play;
// --log writes every line the page reported to FILE.
import { createServer } from 'node:http';
import { readFile, stat, mkdir, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const argv = process.argv.slice(2);
const appDir = argv.includes('--app') ? argv[argv.indexOf('--app') + 1] : path.join(root, 'build/web/game/app');
const bench = argv.includes('--bench');
const logFile = argv.includes('--log') ? argv[argv.indexOf('--log') + 1] : null;  // every line the page sent
const VIEW = { width: 844, height: 390 };  // a phone held sideways, in CSS pixels

// ---------------------------------------------------------------------------------------------
// The collector: serves the page and takes the lines it reports.
let lines = [], allLines = [];
const reports = {};  // the lines of each report address, for pages that run side by side
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.pack': 'application/octet-stream',
                '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json', '.json': 'application/json' };
// As a deployment serves the site: the precompressed copy beside a file when the browser takes it.
const served = [];  // [path, bytes sent, encoding] of every file request
const server = createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'POST' && url.pathname.startsWith('/report')) {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const own = (reports[url.pathname] ||= []);
      for (const l of body.split('\n')) if (l.trim()) { lines.push(l); allLines.push(l); own.push(l); }
      res.writeHead(204).end();
    });
    return;
  }
  if (url.pathname === '/ads-switch.txt') {  // the remote switch page, answered through fetch
    res.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' }).end('off');
    return;
  }
  const file = path.join(appDir, path.normalize(url.pathname).replace(/^\/+/, ''));
  try {
    if (!file.startsWith(appDir) || !(await stat(file)).isFile()) throw new Error('no file');
    const accepted = String(req.headers['accept-encoding'] || '');
    let send = file, encoding = null;
    for (const [enc, ext] of [['br', '.br'], ['gzip', '.gz']]) {
      if (!accepted.includes(enc)) continue;
      try { if ((await stat(file + ext)).isFile()) { send = file + ext; encoding = enc; break; } } catch { /* none */ }
    }
    const body = await readFile(send);
    const headers = { 'content-type': types[path.extname(file)] || 'application/octet-stream', 'vary': 'accept-encoding' };
    if (encoding) headers['content-encoding'] = encoding;
    res.writeHead(200, headers);
    res.end(body);
    served.push([url.pathname, body.length, encoding]);
  } catch {
    res.writeHead(404).end('not found');
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}`;

function events() {
  const out = [];
  for (const l of lines) {
    try { out.push(JSON.parse(l)); } catch { /* plain log text */ }
  }
  return out;
}
async function waitFor(what, test, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const found = events().find(test);
    if (found) return found;
    if (Date.now() > until) throw new Error(`timed out after ${seconds} s waiting for ${what}; last lines:\n` + lines.slice(-15).join('\n'));
    await new Promise((ok) => setTimeout(ok, 100));
  }
}
const sceneLoaded = (name) => (e) => e.kind === 'scene' && e.name === name;

// ---------------------------------------------------------------------------------------------
// What a screenshot shows, roughly: the share of lit pixels and how many colours (in 4-bit steps)
// appear. A WebGL context that draws nothing leaves the page black.
function pngLooks(png) {
  const u32 = (o) => png.readUInt32BE(o);
  const w = u32(16), h = u32(20), colorType = png[25];
  const bpp = colorType === 6 ? 4 : 3;
  const idat = [];
  for (let o = 8; o < png.length;) {
    const len = u32(o), type = png.toString('ascii', o + 4, o + 8);
    if (type === 'IDAT') idat.push(png.subarray(o + 8, o + 8 + len));
    o += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * bpp, px = Buffer.alloc(stride * h);
  for (let y = 0; y < h; y++) {  // undo the per-row filters
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = px.subarray(y * stride, (y + 1) * stride), up = y ? px.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? row[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
      let pred = 0;
      if (f === 1) pred = a; else if (f === 2) pred = b; else if (f === 3) pred = (a + b) >> 1;
      else if (f === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c); pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      row[i] = (src[i] + pred) & 255;
    }
  }
  let lit = 0;
  const colours = new Set();
  for (let i = 0; i < px.length; i += bpp) {
    if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
    colours.add((px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | px[i + 2] >> 4);
  }
  return { lit: lit / (w * h), colours: colours.size };
}
const shotDir = path.join(root, 'build/web/shots');
async function shoot(name) {
  const png = await page.screenshot();
  await mkdir(shotDir, { recursive: true });
  await writeFile(path.join(shotDir, name), png);
  return pngLooks(png);
}

// ---------------------------------------------------------------------------------------------
// Where a widget is on this screen: the interface layout rules, applied to the scene's rects
// (a root scaled to the screen height from its reference resolution; anchors as fractions of the
// parent, offset and size in reference units, the pivot placed at the anchor point plus offset).
function findPath(objects, names) {
  let list = objects, found = null;
  const chain = [];
  for (const n of names) {
    found = list.find((o) => o.name === n);
    if (!found) throw new Error(`no object ${names.join('/')} (missing ${n})`);
    chain.push(found);
    list = found.children || [];
  }
  return chain;
}
function widgetCenter(file, names) {
  const scene = JSON.parse(readFileSync(path.join(root, file), 'utf8'));
  const chain = findPath(scene.objects || [scene], names);  // a template file is one object tree
  const comp = (o, type) => (o.components || []).find((c) => c.type === type);
  const ref = comp(chain[0], 'UiRoot').referenceResolution;
  // As the interface scales: the reference height fills the screen, but a unit is never under
  // 0.09 mm (a phone's CSS pixel is about 1/160 inch, as the page tells the game).
  const s = Math.max(VIEW.height / ref[1], (160 / 25.4) * 0.09);
  let box = { x: 0, y: 0, w: VIEW.width, h: VIEW.height };
  for (const o of chain.slice(1)) {
    const r = comp(o, 'UiRect');
    const ax0 = box.x + r.anchorMin[0] * box.w, ax1 = box.x + r.anchorMax[0] * box.w;
    const ay0 = box.y + r.anchorMin[1] * box.h, ay1 = box.y + r.anchorMax[1] * box.h;
    const w = ax1 - ax0 + r.size[0] * s, h = ay1 - ay0 + r.size[1] * s;
    const px = ax0 + r.pivot[0] * (ax1 - ax0) + r.offset[0] * s, py = ay0 + r.pivot[1] * (ay1 - ay0) + r.offset[1] * s;
    box = { x: px - r.pivot[0] * w, y: py - r.pivot[1] * h, w, h };
  }
  return { x: Math.round(box.x + box.w / 2), y: Math.round(box.y + box.h / 2), box };
}

// ---------------------------------------------------------------------------------------------
// No autoplay switch: as on a phone, the page's audio waits for the first touch (the menu taps).
const chromiumArgs = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
if (process.getuid && process.getuid() === 0) chromiumArgs.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: process.env.GH_CHROMIUM || '/usr/bin/chromium', headless: true, args: chromiumArgs });
async function newPhone(options = {}) {
  const context = await browser.newContext({ viewport: VIEW, deviceScaleFactor: 1, isMobile: true, hasTouch: true, ...options });
  const p = await context.newPage();
  p.on('pageerror', (e) => lines.push(JSON.stringify({ kind: 'pageerror', text: String(e) })));
  return { context, page: p, cdp: await context.newCDPSession(p) };
}
let { page, cdp } = await newPhone();

function pageUrl(flags, timeline, extra = {}) {
  const q = new URLSearchParams({ fullscreen: '0', sw: '0', report: '/report', args: flags.join(' '), input: timeline, ...extra });
  return `${base}/grinhouse.html?${q}`;
}
// Several fingers at once: every event lists all fingers still down, as a touch screen reports them.
async function touch(type, points) {
  await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })) });
}
async function tap(p) {
  await touch('touchStart', [{ ...p, id: 1 }]);
  await new Promise((ok) => setTimeout(ok, 80));
  await touch('touchEnd', []);
}
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

let failures = 0, passes = 0;
function check(what, ok, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ' (' + detail + ')' : ''}`);
  if (ok) passes++; else failures++;
}

// The player object reports its position on every change; HoldPoint sits ahead of the camera,
// so its bearing from the player is the view's heading.
const lastWatch = (name) => { const w = events().filter((e) => e.kind === 'watch' && e.target === name && e.value); return w.length ? w[w.length - 1].value : null; };
const last = (name) => { const v = lastWatch(name); return v ? v.position : null; };
const OPTIONS = 'Canvas/OptionsWindow';  // the pause window (the in-game options)
const optionsShown = () => { const v = lastWatch(OPTIONS); return !!(v && v.active); };

// A browser that lacks what the game needs gets a page saying so in the player's language.
async function unsupportedPage(what, initScript, locale, words) {
  const phone = await newPhone({ locale });
  await phone.page.addInitScript(initScript);
  await phone.page.goto(pageUrl([], ''));
  let text = '';
  try {
    await phone.page.waitForSelector('body[data-unsupported]', { timeout: 15000 });
    text = await phone.page.textContent('#unsupported');
  } catch { /* text stays empty */ }
  check(`a browser without ${what} gets a page saying so (${locale})`, words.every((w) => text.includes(w)), JSON.stringify(text.slice(0, 90)));
  await phone.context.close();
}

// Away and back while a finger holds the stick: the game must open its pause window, stand
// still and fall silent meanwhile.
async function awayAndBack(what, goAway, comeBack, stick) {
  const move = { id: 1, x: stick.x, y: stick.y };
  await touch('touchStart', [move]);
  await sleep(50);
  move.y += Math.round(stick.box.h * 0.4);  // backwards, the way the player came (no clown there)
  await touch('touchMove', [move]);
  await sleep(500);
  const mark = lines.length;
  await goAway();
  await sleep(800);
  const p0 = last('Player'), audio = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
  await sleep(1200);
  const p1 = last('Player');
  const drift = Math.hypot(p1[0] - p0[0], p1[2] - p0[2]);
  await touch('touchEnd', []);
  await comeBack();
  let paused = false;
  try {
    await waitFor(`the pause window after ${what}`, () => lines.slice(mark).some((l) => l.includes(OPTIONS) && l.includes('"active":true')), 10);
    paused = true;
  } catch { /* reported below */ }
  check(`${what}: the game stood still, fell silent and shows its pause window`, drift < 0.02 && audio !== 'running' && paused,
        `moved ${drift.toFixed(3)} m while away, audio ${audio}, pause window ${paused ? 'shown' : 'not shown'}`);
  // Resume: the window's close button answers Enter.
  await page.keyboard.press('Enter');
  await waitFor(`the pause window closing after ${what}`, () => !optionsShown(), 10).catch(() => {});
  await sleep(2500);  // the on-screen controls come back 2.2 s after the window closes
}

// Vibration: the page's navigator.vibrate is a stub that keeps what the game asks of it. Two
// phones side by side, one with "Vibration" as a new installation has it (on) and one with it
// off, go from the menu to level 1 and are caught there; a desktop browser's page beside them
// tells the game that a keyboard is the input, as a phone's does that there is none.
async function vibrationAndKeyboard() {
  const parsed = (tag) => (reports[`/report/${tag}`] || []).flatMap((l) => { try { return [JSON.parse(l)]; } catch { return []; } });
  const logged = (tag, text) => parsed(tag).some((e) => e.kind === 'log' && e.text === text);
  async function until(what, test, seconds) {
    const end = Date.now() + seconds * 1000;
    while (!test()) {
      if (Date.now() > end) throw new Error(`timed out after ${seconds} s waiting for ${what}`);
      await sleep(200);
    }
  }
  // The splash counts frames, so the menu and the level come at no fixed time: the level is asked
  // for and the catch made every second or two, refused until there is a menu or a player.
  let timeline = '';
  for (let t = 1; t <= 120; t++) {
    timeline += `${t} call @StartMenuScript:StartMenuScript.LoadLevel 1\n`;
    if (t % 2 === 0) timeline += `${t} call Player:FirstPersonController.GameOver\n${t + 0.5} probe Player:FirstPersonController.isGameOver\n`;
  }
  const caughtIn = async (tag, prefs) => {
    const phone = await newPhone();
    const pageErrors = [];
    phone.page.on('pageerror', (e) => pageErrors.push(String(e)));
    await phone.page.addInitScript(() => {
      window.ghVibrations = [];
      Object.defineProperty(Navigator.prototype, 'vibrate', { configurable: true, value: (pattern) => { window.ghVibrations.push(pattern); return true; } });
    });
    const flags = ['--events', '-', '--seed', '4', '--pref', '1stTimeInGame=1', '--pref', 'AdsRemoved=1', ...prefs];
    await phone.page.goto(pageUrl(flags, timeline, { report: `/report/${tag}` }));
    let caught = false;
    try {
      await until(`the catch in level 1 (${tag})`, () => parsed(tag).some((e) => e.kind === 'probe' && e.value === true), 150);
      caught = true;
    } catch { /* reported by the checks */ }
    await sleep(500);
    const calls = await phone.page.evaluate(() => window.ghVibrations);
    await phone.context.close();
    return { caught, calls, pageErrors };
  };
  const desktop = async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const p = await context.newPage();
    await p.goto(pageUrl(['--events', '-'], '', { report: '/report/desktop' }));
    await until('the desktop page\'s first lines', () => parsed('desktop').some((e) => e.kind === 'log' && e.text.startsWith('input: ')), 60).catch(() => {});
    await context.close();
  };
  const [on, off] = await Promise.all([caughtIn('on', []), caughtIn('off', ['--pref', 'ControlsSetUp=1', '--pref', 'Vibration=0']), desktop()]);
  // Each catch asks for 600 ms (the timeline may have caught the player more than once).
  check('the catch vibrates the phone (600 ms) with Vibration on', on.caught && on.calls.length > 0 && on.calls.every((c) => c === 600),
        `${on.caught ? 'caught' : 'not caught'}, navigator.vibrate(${on.calls.join('), (')})`);
  check('nothing vibrates with Vibration off', off.caught && off.calls.length === 0,
        `${off.caught ? 'caught' : 'not caught'}, ${off.calls.length} calls`);
  check('a phone has no keyboard to remap, a desktop browser has one',
        logged('on', 'input: touch only until a key is pressed') && logged('desktop', 'input: a keyboard is expected'),
        (parsed('desktop').find((e) => e.kind === 'log' && e.text.startsWith('input: ')) || { text: 'no line from the desktop page' }).text);
  return [...on.pageErrors, ...off.pageErrors];
}

// The wasm must run where WebAssembly has no tail calls (browsers before 2023). This Chromium
// cannot switch them off, so the module itself is searched for tail-call instructions.
function tailCallsIn(wasmFile) {
  const r = spawnSync('wasm-dis', [wasmFile], { maxBuffer: 1 << 30, encoding: 'utf8' });
  if (r.status !== 0) return null;
  return (r.stdout.match(/\breturn_call/g) || []).length;
}

// The web benchmark: download sizes, and on a phone with three device pixels a CSS pixel the time
// to the first frame and from the tap on level 1 to the level (without the simulated ad's own
// time), with and without a 10 Mbit/s, 70 ms network, and frames per second at 1x and at 3x.
async function benchRun(name, { scale, throttle }) {
  // The frame figures are only as good as the machine is quiet: its load goes with them.
  const machine = { cpus: os.cpus().length, load1: +os.loadavg()[0].toFixed(1) };
  const phone = await newPhone({ deviceScaleFactor: 3 });
  ({ page, cdp } = phone);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (throttle) {
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 70, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 });
  }
  lines = [];
  const flags = ['--events', '-', '--seed', '4', '--pref', '1stTimeInGame=1', '--set', `remoteSwitchUrl=${base}/ads-switch.txt`];
  await page.goto(pageUrl(flags, '', scale ? { scale: String(scale) } : {}));
  await waitFor('the main menu', sceneLoaded('MainMenu'), 180);
  await sleep(800);
  await tap(widgetCenter('content/scenes/main_menu.json', ['MenuCanvas', 'GeneralMenu', 'PlayButton']));
  await sleep(600);
  const tapMs = await page.evaluate(() => performance.now());
  await tap(widgetCenter('content/scenes/main_menu.json', ['MenuCanvas', 'StartGameWindow', 'Level1']));
  await waitFor('level 1', sceneLoaded('1'), 120);
  await sleep(3000);
  await page.evaluate(() => Module.ghFrames.reset());
  const t0 = Date.now();
  await sleep(10000);
  const f = await page.evaluate(() => ({ count: Module.ghFrames.count, totalMs: Module.ghFrames.totalMs, scale: Module.ghRenderScale }));
  const wall = (Date.now() - t0) / 1000;
  const ev = events();
  const pageScene = (n) => ev.find((e) => e.kind === 'page' && e.what === 'scene' && e.line.includes(`"name":"${n}"`));
  const scene = (n) => ev.find((e) => e.kind === 'scene' && e.name === n);
  const first = ev.find((e) => e.kind === 'page' && e.what === 'first-frame');
  const opened = ev.find((e) => e.kind === 'ads' && e.event === 'TestAdOpened');
  const closed = ev.find((e) => e.kind === 'ads' && e.event === 'TestAdClosed');
  const adSeconds = opened && closed ? closed.t - opened.t : 0;
  const levelMs = pageScene('1').ms - tapMs;
  const pkgs = ev.filter((e) => e.kind === 'page' && e.what === 'package');
  console.log(JSON.stringify({
    target: 'browser', run: name, machine, network: throttle ? '10 Mbit/s, 70 ms' : 'unthrottled', devicePixelRatio: 3,
    renderScale: +f.scale.scale.toFixed(2), canvas: `${f.scale.width}x${f.scale.height}`,
    firstFrameMs: first && Math.round(first.ms), mainMenuMs: Math.round(pageScene('MainMenu').ms),
    levelReady: { tapToLevelMs: Math.round(levelMs), adSeconds: +adSeconds.toFixed(2),
                  withoutAdMs: Math.round(levelMs - adSeconds * 1000),
                  loadingBarGameSeconds: +(scene('1').game - scene('Loading').game).toFixed(2),
                  fetchMs: pkgs.reduce((a, p) => Math.max(a, p.fetchMs), 0),
                  fetchedMB: +(pkgs.reduce((a, p) => a + p.bytes, 0) / 1e6).toFixed(2), packages: pkgs.length },
    level1: { fps: +(f.count / wall).toFixed(1), meanFrameMs: +(f.totalMs / Math.max(1, f.count)).toFixed(2) } }));
  await phone.context.close();
}

function benchSizes() {
  const s = JSON.parse(readFileSync(path.join(appDir, 'sizes.json'), 'utf8'));
  const first = ['grinhouse.html', s.site.js.url, s.site.wasm.url, s.site.packages.core.url];
  const sum = (names, k) => names.reduce((a, n) => a + (s.files[n][k] || s.files[n].gzip), 0);
  const levels = Object.values(s.site.packages).map((p) => p.url).filter((u) => u.includes('level-'));
  const mb = (n) => +(n / 1e6).toFixed(2);
  console.log(JSON.stringify({ target: 'browser-download',
    firstFrame: { rawMB: mb(sum(first, 'raw')), gzipMB: mb(sum(first, 'gzip')), brotliMB: mb(sum(first, 'brotli')) },
    wasm: { rawMB: mb(s.files[s.site.wasm.url].raw), brotliMB: mb(s.files[s.site.wasm.url].brotli || 0) },
    core: { rawMB: mb(s.files[s.site.packages.core.url].raw), brotliMB: mb(s.files[s.site.packages.core.url].brotli || 0) },
    levels: { count: levels.length, rawMB: mb(sum(levels, 'raw')), brotliMB: mb(sum(levels, 'brotli')),
              level1BrotliKB: +((s.files[s.site.packages['level-1'].url].brotli || 0) / 1e3).toFixed(1) },
    // What a level's first tap fetches: its own package, the shared models and the models it draws.
    firstTapBrotliMB: Object.fromEntries(Object.entries(s.site.scenes).map(([n, pkgs]) =>
      [n, mb(sum(pkgs.map((k) => s.site.packages[k].url), 'brotli'))])) }));
}

try {
  const started = Date.now();
  if (bench) {
    benchSizes();
    await benchRun('render scale 1x', { scale: 1 });
    await benchRun('render scale 3x', { scale: 3 });
    await benchRun('render scale chosen, throttled network', { throttle: true });
  } else {
    await unsupportedPage('WebGL 2', () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return kind === 'webgl2' ? null : get.call(this, kind, ...rest); };
    }, 'de-DE', ['WebGL 2', 'Dieser Browser']);
    await unsupportedPage('WebAssembly', () => { Object.defineProperty(window, 'WebAssembly', { value: undefined }); }, 'ru-RU',
                          ['WebAssembly', 'Этот браузер']);
    const site = JSON.parse(readFileSync(path.join(appDir, 'sizes.json'), 'utf8')).site;
    const calls = tailCallsIn(path.join(appDir, site.wasm.url));
    check('the game\'s wasm needs no tail calls', calls === 0, calls === null ? 'wasm-dis not found' : `${calls} tail-call instructions`);
  }

  if (!bench) {
  const flags = ['--events', '-', '--seed', '4', '--pref', '1stTimeInGame=1', '--pref', 'Sensitivity=7.5',
                 '--set', `remoteSwitchUrl=${base}/ads-switch.txt`];
  flags.push('--pref', 'AdsRemoved=1');
  let timeline = `0 watch Player\n0 watch HoldPoint\n0 watch AdvertiseScript.remoteAdsOff\n0 watch ${OPTIONS}\n`;
  // Ghost mode (granted at once with advertising removed) keeps level 1's clown from ending the
  // checks with a catch; the offer is pressed every two seconds until the level is there.
  for (let t = 6; t <= 90; t += 2) timeline += `${t} call Canvas:InGameUIControl.WatchRewardVideo\n`;
  lines = [];
  await page.goto(pageUrl(flags, timeline));
  await waitFor('the main menu', sceneLoaded('MainMenu'), 120);
  await sleep(800);
  const menu = await shoot('menu.png');
  check('the menu is drawn', menu.lit > 0.01 && menu.colours > 20,
        `${(100 * menu.lit).toFixed(0)} % lit, ${menu.colours} colours; build/web/shots/menu.png`);

  // A store link opens in a tab of its own; the game's page stays where it is.
  {
    const url = page.url();
    const opened = page.context().waitForEvent('page', { timeout: 8000 }).catch(() => null);
    await tap(widgetCenter('content/scenes/main_menu.json', ['MenuCanvas', 'GeneralMenu', 'RateButton']));
    const tab = await opened;
    check('a store link opens in a new tab and the game stays', tab && page.url() === url, tab ? `new tab ${tab.url()}` : 'no new tab');
    if (tab) await tab.close();
    await sleep(400);
  }

  await tap(widgetCenter('content/scenes/main_menu.json', ['MenuCanvas', 'GeneralMenu', 'PlayButton']));
  await sleep(600);
  await tap(widgetCenter('content/scenes/main_menu.json', ['MenuCanvas', 'StartGameWindow', 'Level1']));
  await waitFor('the loading screen after tapping level 1', sceneLoaded('Loading'), 20);
  await waitFor('level 1', sceneLoaded('1'), 60);

  {  // in level 1
    const heading = () => { const p = last('Player'), h = last('HoldPoint'); return Math.atan2(h[0] - p[0], h[2] - p[2]) * 180 / Math.PI; };
    await waitFor('the player in level 1', (e) => e.kind === 'watch' && e.target === 'Player' && e.value, 20);
    await sleep(3500);  // the on-screen controls of the scheme appear 2.2 s into the level
    // A dark house: a few lit pixels and the controls' shades are enough to tell a drawn frame.
    const level = await shoot('level1.png');
    check('level 1 is drawn', level.lit > 0.01 && level.colours > 20,
          `${(100 * level.lit).toFixed(0)} % lit, ${level.colours} colours; build/web/shots/level1.png`);
    const pkgs = events().filter((e) => e.kind === 'page' && e.what === 'package');
    check('level 1\'s content was fetched when it was chosen', pkgs.some((p) => p.name === 'level-1'),
          pkgs.map((p) => `${p.name}: ${p.bytes} bytes in ${p.fetchMs} ms`).join(', ') || 'no package');

    const stick = widgetCenter('content/templates/canvas.json', ['Canvas', 'HUD', 'MovementStick']);
    const pad = widgetCenter('content/templates/canvas.json', ['Canvas', 'HUD', 'SwipeControls', 'SwipeTouchpad']);
    // A phone's life cycle: switched away, a system sheet over the page, held upright. First,
    // while the player is still near the start and no clown is close.
    const setVisibility = (state) => page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', { value: s, configurable: true });
      Object.defineProperty(document, 'hidden', { value: s === 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    // The screen stays on while a level is played in front, and is let go while the page is away.
    const locks = () => events().filter((e) => e.kind === 'page' && e.what === 'wake-lock').map((e) => e.held);
    const heldInLevel = locks().slice(-1)[0] === true;
    const lockMark = locks().length;
    await awayAndBack('hidden page', () => setVisibility('hidden'), () => setVisibility('visible'), stick);
    const lockAway = locks().slice(lockMark);
    check('a wake lock is held in the level, let go while hidden and taken again', heldInLevel && lockAway[0] === false && lockAway.slice(-1)[0] === true,
          `in the level ${heldInLevel}, then ${JSON.stringify(lockAway)}`);
    await awayAndBack('blur', () => page.evaluate(() => window.dispatchEvent(new Event('blur'))),
                      () => page.evaluate(() => window.dispatchEvent(new Event('focus'))), stick);
    await awayAndBack('upright phone', () => page.setViewportSize({ width: VIEW.height, height: VIEW.width }),
                      () => page.setViewportSize(VIEW), stick);

    // The device's back button is the game's back: it pauses, and the page stays.
    const url = page.url(), mark = lines.length;
    await page.goBack({ timeout: 5000 }).catch(() => {});
    let paused = false;
    try {
      await waitFor('the pause window after the back button', () => lines.slice(mark).some((l) => l.includes(OPTIONS) && l.includes('"active":true')), 10);
      paused = true;
    } catch { /* reported below */ }
    check('the back button opens the pause window and stays on the page', paused && page.url() === url, `url ${page.url() === url ? 'kept' : 'changed to ' + page.url()}`);
    await page.keyboard.press('Enter');

    await sleep(2500);
    const p0 = last('Player'), h0 = heading();
    const move = { id: 1, x: stick.x, y: stick.y };
    await touch('touchStart', [move]);
    await sleep(50);
    move.y -= Math.round(stick.box.h * 0.4);  // forward, held
    await touch('touchMove', [move]);
    // Mid-pad, clear of the context buttons along its lower edge (the opening notice is gone by now).
    const look = { id: 2, x: pad.x - 60, y: Math.round(pad.box.y + pad.box.h * 0.45) };
    await touch('touchStart', [move, look]);
    for (let i = 0; i < 20; i++) {  // the second finger swipes right while the first holds the stick
      await sleep(40);
      look.x += 6;
      await touch('touchMove', [move, look]);
    }
    await touch('touchEnd', [move]);
    await sleep(1200);
    await touch('touchEnd', []);
    await sleep(500);

    const p1 = last('Player'), h1 = heading();
    const moved = Math.hypot(p1[0] - p0[0], p1[2] - p0[2]);
    let turned = Math.abs(h1 - h0);
    if (turned > 180) turned = 360 - turned;
    check('the movement stick moved the player', moved > 0.5, `${moved.toFixed(2)} m`);
    check('the swipe pad turned the view', turned > 5, `${turned.toFixed(1)} degrees`);
    const answer = events().find((e) => e.kind === 'http' && e.op === 'answer');
    check('the remote switch came through the browser\'s fetch', answer && answer.body === 'off' && !answer.networkError,
          answer ? `status ${answer.status}, body ${JSON.stringify(answer.body)}` : 'no answer');
    const off = events().filter((e) => e.kind === 'watch' && e.target === 'AdvertiseScript.remoteAdsOff').pop();
    check('"off" turned interstitials off', off && off.value === true);

    // The browser kept audio suspended until the first tap; by now it must run.
    const audio = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'));
    check('the game\'s audio context runs', audio === 'running', audio);

    // The level's scene load flushed the store; a fresh page must read it back. There a setting
    // changed just before the next reload must survive it too (the store is written as the page goes).
    lines = [];
    await page.goto(pageUrl(['--events', '-'], '1 pref Sensitivity\n1 pref 1stTimeInGame\n' +
                            '8 call @StartMenuScript:StartMenuScript.SetLanguage 4\n8 pref Language\n'));
    const sens = await waitFor('the stored sensitivity after the reload', (e) => e.kind === 'pref' && e.target === 'Sensitivity', 90);
    const first = await waitFor('the stored first-run flag', (e) => e.kind === 'pref' && e.target === '1stTimeInGame', 10);
    check('the store kept a setting across a reload', Math.abs(sens.value - 7.5) < 1e-4 && first.value === 1,
          `Sensitivity ${sens.value}, 1stTimeInGame ${first.value}`);
    await waitFor('the language changed in the menu', (e) => e.kind === 'pref' && e.target === 'Language' && e.value === 4, 30);
    const errors = lines.filter((l) => l.includes('"pageerror"'));
    lines = [];
    await page.goto(pageUrl(['--events', '-'], '1 pref Language\n'));
    const lang = await waitFor('the language after a reload right after its change', (e) => e.kind === 'pref' && e.target === 'Language', 90);
    check('a setting changed right before a reload survives it', lang.value === 4, `Language ${lang.value}`);
    errors.push(...lines.filter((l) => l.includes('"pageerror"')));

    // A phone with three device pixels a CSS pixel: drawing starts at its ratio and the scale
    // falls while frames are slow (SwiftShader cannot keep up with 2532x1170).
    const dense = await newPhone({ deviceScaleFactor: 3 });
    ({ page, cdp } = dense);
    // A notch on the left and a home bar below, in CSS pixels.
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 30, top: 0, right: 0, bottom: 10 } });
    lines = [];
    await page.goto(pageUrl(['--events', '-'], ''));
    await waitFor('the menu on the dense screen', sceneLoaded('MainMenu'), 120);
    const startScale = await page.evaluate(() => Module.ghRenderScale);
    let fell = null;
    try { fell = await waitFor('the render scale falling', (e) => e.kind === 'page' && e.what === 'render-scale' && e.scale < 3, 60); } catch { /* below */ }
    const now = await page.evaluate(() => Module.ghRenderScale);
    check('the render scale falls under load, between 1x and the device ratio',
          startScale.devicePixelRatio === 3 && fell && now.scale >= 1 && now.scale < 3 && now.width === Math.round(VIEW.width * now.scale),
          `started at ${startScale.scale}, now ${now.scale.toFixed(2)} (${now.width}x${now.height})`);
    // The interface sizes itself from the screen the page reports: density and insets in drawable
    // pixels, at the render scale of the moment (a phone's CSS pixel is about 1/160 inch).
    const screens = events().filter((e) => e.kind === 'log' && /^screen: /.test(e.text));
    const m = screens.length && screens[screens.length - 1].text.match(/([\d.]+) dots an inch, safe insets ([\d.]+) ([\d.]+) ([\d.]+) ([\d.]+)/);
    const cssPx = (v) => (m ? +v * 160 / +m[1] : NaN);
    check('the page passes the screen\'s density and safe-area insets to the game',
          m && Math.abs(cssPx(m[2]) - 30) < 1.5 && Math.abs(cssPx(m[5]) - 10) < 1.5 && +m[3] === 0 && +m[4] === 0,
          m ? screens[screens.length - 1].text : 'no screen line');
    errors.push(...lines.filter((l) => l.includes('"pageerror"')));
    await dense.context.close();

    // A second visit starts offline: the service worker kept the page, the code and the core package.
    const visit = await newPhone();
    ({ page, cdp } = visit);
    await page.goto(`${base}/grinhouse.html?` + new URLSearchParams({ fullscreen: '0', args: '--seed 4' }));
    let offline = 'not tried';
    try {
      await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller && window.Module && Module.ghFirstFrameMs, null, { timeout: 60000 });
      await visit.context.setOffline(true);
      await page.reload();
      await page.waitForFunction(() => window.Module && Module.ghFirstFrameMs, null, { timeout: 60000 });
      offline = 'first frame drawn offline';
    } catch (e) { offline = String(e.message).split('\n')[0]; }
    check('a second visit starts offline', offline === 'first frame drawn offline', offline);
    await visit.context.close();
    errors.push(...await vibrationAndKeyboard());
    check('no script errors on the page', errors.length === 0, errors.slice(0, 2).join(' '));
    console.log(`${passes} passed, ${failures} failed (browser test, ${((Date.now() - started) / 1000).toFixed(0)} s)`);
  }
  }
} catch (e) {
  console.log('FAIL ' + e.message);
  failures++;
} finally {
  await browser.close();
  server.close();
  if (logFile) await writeFile(logFile, allLines.join('\n') + '\n');
}
process.exit(failures ? 1 : 0);
