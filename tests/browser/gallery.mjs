// Drives Debian's headless Chromium through its DevTools protocol (over
// --remote-debugging-pipe, no other package needed) on a gallery the command
// line made, with real mouse, key and touch events, at desktop and phone widths.
//   node gallery.mjs CHROMIUM PICTURES SCREENSHOTS
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { check, runSession } from './devtools.mjs';

const [chromiumPath, pictures, screenshots] = process.argv.slice(2);

// The preview file name of a picture, as the thumbnail run names it.
const preview = (name) => `Small${name}.jpg.web.jpg`;

// Escape steps back in the history, which the page learns a moment later.
async function closeViewer(page) {
  await page.key('Escape');
  return page.until(`document.querySelector('.viewer').hidden`);
}

async function viewerWalk(page, width) {
  const names = await page.eval(`[...document.querySelectorAll('a.thumb')].map(a => a.dataset.name)`);
  check(names.length >= 3, `${width}: the start page shows its pictures`, names);
  await page.click('a.thumb');
  check(await page.largestPicture() === preview(names[0]), `${width}: a click opens the first preview`,
    await page.largestPicture());
  check(await page.hash() === '#' + names[0], `${width}: the address names the picture`, await page.hash());
  const caption = await page.eval(`document.querySelector('.viewer .info').textContent`);
  const date = await page.eval(`document.querySelector('a.thumb').dataset.date`);
  check(date && caption.includes(date), `${width}: the date shows under the picture`, [caption, date]);
  await page.key('ArrowLeft');
  check(await page.largestPicture() === preview(names[0]), `${width}: ← on the first picture stays`);
  await page.key('ArrowRight');
  check(await page.largestPicture() === preview(names[1]), `${width}: → shows the next preview`,
    await page.largestPicture());
  check(await page.hash() === '#' + names[1], `${width}: the address follows`, await page.hash());
  check(page.requested.includes(preview(names[2])), `${width}: the next preview is loaded ahead`,
    page.requested.filter((n) => n.endsWith('.web.jpg')));
  await page.key('ArrowLeft');
  check(await page.largestPicture() === preview(names[0]), `${width}: ← goes back`, await page.largestPicture());
  check(await closeViewer(page), `${width}: Escape closes the viewer`);
  check(await page.until(`location.hash === ''`), `${width}: the address loses the name`, await page.hash());
  check(await page.largestPicture() !== preview(names[0]), `${width}: no preview is left on the page`,
    await page.largestPicture());
  // The browser's Back button closes the viewer too.
  await page.click('a.thumb');
  await page.key('ArrowRight');
  await page.back();
  check(await page.until(`document.querySelector('.viewer').hidden`), `${width}: Back closes the viewer`);
  check(await page.until('location.pathname.endsWith("/index.html") && location.hash === ""'),
    `${width}: Back stays on the gallery page`);
  // A click beside the picture closes it.
  await page.click('a.thumb');
  await page.clickAt(5, 5);
  check(await page.eval(`document.querySelector('.viewer').hidden`), `${width}: a click outside closes the viewer`);
}

runSession(chromiumPath, 5, async (page) => {
  const start = pathToFileURL(path.join(pictures, 'index.html')).href;
  // ---- Desktop ----
  await page.viewport(1280, 900, false);
  await page.goto(start);
  fs.mkdirSync(screenshots, { recursive: true });
  await page.screenshot(path.join(screenshots, 'gallery-1280.png'));
  await viewerWalk(page, 1280);
  await page.click('a.thumb');
  await page.screenshot(path.join(screenshots, 'gallery-viewer-1280.png'));
  await closeViewer(page);

  // Every thumbnail of every page opens a file a browser shows.
  const pages = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      if (e.isDirectory()) walk(path.join(dir, e.name));
      else if (/^index(-\d+)?\.html$/.test(e.name)) pages.push(path.join(dir, e.name));
    }
  };
  walk(pictures);
  check(pages.length === 5, 'a page for the start folder and each album', pages);
  for (const p of pages) {
    await page.goto(pathToFileURL(p).href);
    const links = await page.eval(`Promise.all([...document.querySelectorAll('a.thumb')].map(a =>
        new Promise(r => { const i = new Image(); i.onload = () => r([a.getAttribute('href'), i.naturalWidth]);
          i.onerror = () => r([a.getAttribute('href'), 0]); i.src = a.href; })))`);
    const bad = links.filter(([href, w]) => !/\.(jpg|png|gif|webp)$/i.test(href) || w === 0);
    check(bad.length === 0, `${path.relative(pictures, p)}: every thumbnail opens a picture browsers show`, bad);
    const broken = await page.eval(`[...document.images].filter(i => i.naturalWidth === 0).map(i => i.src)`);
    check(broken.length === 0 || links.length === 0, `${path.relative(pictures, p)}: every thumbnail and cover loads`, broken);
  }

  // Albums: a cover leads to the album's page, whose path leads back.
  await page.goto(start);
  const albums = await page.eval(`[...document.querySelectorAll('a.album')].map(a => a.textContent)`);
  check(albums.length === 3, 'the start page lists its albums', albums);
  await page.follow('a.album[href^="Archives"]');
  check(await page.eval('decodeURIComponent(location.pathname).endsWith("/Archives/index.html")'),
    'the album cover opens the album');
  const count = await page.eval(`document.querySelector('.albums .count').textContent`);
  check(count === '1 picture', 'an album without pictures of its own lists the album below it', count);
  await page.follow('a.album');
  check(await page.eval('decodeURIComponent(location.pathname).endsWith("/Archives/2019/index.html")'),
    'albums open two levels down');
  await page.screenshot(path.join(screenshots, 'gallery-album-1280.png'));
  await page.follow('nav.path a');
  check(await page.eval('location.href') === start, 'the path leads back to the start folder');

  // Without the script every thumbnail is a plain link to its preview.
  await page.send('Emulation.setScriptExecutionDisabled', { value: true });
  await page.goto(start, false);
  const loaded = page.browser.waitFor('Page.loadEventFired', page.session);
  const { root } = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: 'a.thumb img' });
  const { model } = await page.send('DOM.getBoxModel', { nodeId });
  const x = (model.content[0] + model.content[2]) / 2, y = (model.content[1] + model.content[5]) / 2;
  await page.press(x, y);
  await loaded;
  const { currentIndex, entries } = await page.send('Page.getNavigationHistory');
  const shown = decodeURIComponent(entries[currentIndex].url.split('/').pop());
  check(shown.endsWith('.jpg.web.jpg'), 'without JavaScript a thumbnail opens its preview', shown);
  await page.send('Emulation.setScriptExecutionDisabled', { value: false });

  // ---- Phone ----
  await page.viewport(390, 844, true);
  await page.goto(start);
  const overflow = await page.eval('document.documentElement.scrollWidth - innerWidth');
  check(overflow <= 0, '390 px: no horizontal scroll', overflow);
  const sharp = await page.eval(`decodeURIComponent(document.querySelector('a.thumb img').currentSrc)`);
  check(sharp.endsWith('.2x.jpg'), '390 px: sharp screens get the 2x thumbnail', sharp);
  await page.screenshot(path.join(screenshots, 'gallery-390.png'));
  await viewerWalk(page, 390);
  // A swipe to the left shows the next picture, to the right the previous one.
  const names = await page.eval(`[...document.querySelectorAll('a.thumb')].map(a => a.dataset.name)`);
  await page.click('a.thumb');
  await page.swipe(300, 60, 400);
  check(await page.largestPicture() === preview(names[1]), '390 px: a swipe shows the next preview',
    await page.largestPicture());
  await page.screenshot(path.join(screenshots, 'gallery-viewer-390.png'));
  await page.swipe(60, 300, 400);
  check(await page.largestPicture() === preview(names[0]), '390 px: a swipe back shows the previous one',
    await page.largestPicture());
  await closeViewer(page);
  for (const width of [360, 320]) {
    await page.viewport(width, 700, true);
    await page.goto(start);
    const over = await page.eval('document.documentElement.scrollWidth - innerWidth');
    check(over <= 0, `${width} px: no horizontal scroll`, over);
  }
  // An address with a picture's name opens the viewer on it.
  await page.viewport(1280, 900, false);
  await page.goto('about:blank');
  await page.goto(`${start}#${encodeURIComponent(names[1])}`);
  check(await page.largestPicture() === preview(names[1]), 'a linked picture opens in the viewer',
    await page.largestPicture());
  await page.key('Escape');
  check(await page.eval(`document.querySelector('.viewer').hidden`) && await page.hash() === '',
    'closing a linked picture stays on the page');
});
