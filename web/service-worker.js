// SPDX-License-Identifier: MIT
// Keeps the page and its app files, so that the installed page opens offline:
// each answer comes from the cache at once and is fetched again behind it.
'use strict';

const kCache = 'miranekuto-v1';
const kFiles = ['miranekuto.html', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(kCache).then((c) => c.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== kCache).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET' || new URL(e.request.url).origin !== location.origin)
    return;
  e.respondWith(caches.open(kCache).then(async (cache) => {
    const kept = await cache.match(e.request, { ignoreSearch: true });
    const fresh = fetch(e.request).then((answer) => {
      if (answer.ok)
        cache.put(e.request, answer.clone());
      return answer;
    });
    if (kept) {
      e.waitUntil(fresh.catch(() => {}));
      return kept;
    }
    return fresh;
  }));
});
