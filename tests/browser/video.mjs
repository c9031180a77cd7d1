// Videos in the gallery, in headless Chromium: each thumbnail shows the
// video's duration; a click plays an MP4 (H.264/AAC) or WebM video in the
// viewer, the arrow keys go on to the next one, and a video no browser plays
// shows its poster with a link to download it.
//   node video.mjs CHROMIUM VIDEOS SCREENSHOTS
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { check, runSession } from './devtools.mjs';

const [chromiumPath, videos, screenshots] = process.argv.slice(2);

// The viewer's video once it has played past half a second (or 20 s went
// by): its file, where it stands and whether it is playing.
function played(page) {
  return page.eval(`new Promise((resolve) => {
    const video = document.querySelector('.viewer .stage video');
    if (!video) return resolve(null);
    const start = Date.now();
    (function poll() {
      if (video.currentTime > 0.5 || Date.now() - start > 20000) {
        resolve({ file: decodeURIComponent(video.currentSrc.split('/').pop()),
                  time: video.currentTime, paused: video.paused, error: video.error && video.error.code });
      } else {
        setTimeout(poll, 100);
      }
    })();
  })`);
}

async function playsInTheViewer(page, width) {
  const names = await page.eval(`[...document.querySelectorAll('a.thumb')].map(a => a.dataset.name)`);
  check(names.length === 3, `${width}: the page shows the three videos`, names);
  const mp4 = names.find((n) => n.endsWith('.mp4'));
  const before = page.requested.length;
  await page.click(`a.thumb[data-name="${mp4}"]`);
  const first = await played(page);
  check(first && first.file === mp4 && first.time > 0.5 && !first.paused,
    `${width}: a click plays the MP4 video in the viewer`, first);
  await page.screenshot(path.join(screenshots, `video-viewer-${width}.png`));
  const next = names[names.indexOf(mp4) + 1];
  const since = page.requested.slice(before);
  check(since.includes(`Small${next}.jpg.web.jpg`) && !since.includes(next),
    `${width}: the next video's poster is loaded ahead, not the video`,
    since.filter((n) => n.includes(next)));
  await page.key('ArrowRight');
  const second = await played(page);
  check(second && second.file.endsWith('.webm') && second.time > 0.5 && !second.paused,
    `${width}: → plays the WebM video`, second);
  await page.key('ArrowRight');
  const poster = await page.eval(`(() => {
    const img = document.querySelector('.viewer .stage img');
    const link = [...document.querySelectorAll('.viewer .info a')].pop();
    return { video: !!document.querySelector('.viewer video'),
             poster: img && img.complete && img.naturalWidth > 0 && decodeURIComponent(img.src.split('/').pop()),
             link: link && [link.textContent, decodeURIComponent(link.getAttribute('href'))] }; })()`);
  check(!poster.video && poster.poster && poster.poster.endsWith('.avi.jpg.web.jpg'),
    `${width}: a video browsers do not play shows its poster`, poster);
  check(poster.link && poster.link[0] === 'Download the video' && poster.link[1].endsWith('.avi'),
    `${width}: and a link to download it`, poster.link);
  await page.key('Escape');
  check(await page.until(`!document.querySelector('video')`), `${width}: closing the viewer stops the video`);
}

runSession(chromiumPath, 3, async (page) => {
  const start = pathToFileURL(path.join(videos, 'index.html')).href;
  fs.mkdirSync(screenshots, { recursive: true });
  await page.viewport(1280, 900, false);
  await page.goto(start);
  await page.screenshot(path.join(screenshots, 'video-1280.png'));
  // The duration on each thumbnail's corner.
  const badges = await page.eval(`[...document.querySelectorAll('a.thumb')].map((a) => {
    const img = a.querySelector('img').getBoundingClientRect();
    const badge = a.querySelector('.duration');
    if (!badge) return null;
    const b = badge.getBoundingClientRect();
    return [badge.textContent, b.right <= img.right && b.bottom <= img.bottom &&
            b.left >= img.left && b.top >= img.top]; })`);
  check(badges.length === 3 && badges.every((b) => b && b[0] === '0:04' && b[1]),
    'every thumbnail shows its video\'s duration on its corner', badges);
  await playsInTheViewer(page, 1280);
  await page.viewport(390, 844, true);
  await page.goto(start);
  const overflow = await page.eval('document.documentElement.scrollWidth - innerWidth');
  check(overflow <= 0, '390 px: no horizontal scroll', overflow);
  await playsInTheViewer(page, 390);
});
