// sw.js - lets a second visit start at once and offline. The build writes its version and the
// list of its files here (every name but the page's and this one's carries its content hash).
// Hashed files are served from the cache first: their content never changes under a name. The
// page itself is served from the cache too and refreshed behind it, so a new build is played on
// the visit after it was published. Level and model packages are kept once a level has been played.
const VERSION = '@VERSION@';
const FILES = ['@FILES@'];
const CACHE = 'grinhouse-' + VERSION;
const PAGE = 'grinhouse.html';

self.addEventListener('install', (event) => {
  // The page, the code and the core package; level packages join when they are first fetched.
  const first = FILES.filter((f) => !/^data\/(level-|model|texture-)/.test(f));
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(first)).catch(() => {}).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((keys) => Promise.all(keys.filter((k) => k.startsWith('grinhouse-') && k !== CACHE)
    .map((k) => caches.delete(k)))).then(() => self.clients.claim()));
});

function fromNetwork(request, cache) {
  return fetch(request).then((response) => {
    if (response.ok) cache.put(request, response.clone());
    return response;
  });
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;  // the remote switch stays live
  const name = url.pathname.slice(self.registration.scope.length - self.location.origin.length);
  const isPage = name === PAGE || name === '';
  if (!isPage && !FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const key = isPage ? PAGE : name;
    const cached = await cache.match(key);
    if (isPage) {
      const fresh = fromNetwork(key, cache).catch(() => cached);
      return cached || fresh;
    }
    return cached || fromNetwork(key, cache);
  }));
});
