// sw.js - keeps the game playable when the phone is offline: the page, the wasm and the packed
// content are served from the cache once fetched; the network is asked first so a new build wins.
const CACHE = 'grinhouse-v1';
const FILES = ['grinhouse.html', 'grinhouse.js', 'grinhouse.wasm', 'grinhouse.data', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).catch(() => {}).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;  // the remote switch stays live
  const name = url.pathname.split('/').pop();
  if (!FILES.includes(name)) return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((c) => c.put(event.request, copy));
    }
    return response;
  }).catch(() => caches.match(event.request, { ignoreSearch: true })));
});
