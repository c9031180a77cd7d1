// A small DevTools client for Debian's headless Chromium over
// --remote-debugging-pipe (no other package needed): a browser, and a page
// driven with real mouse, key and touch events.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// JSON messages ended by NUL, over the pipe.
export class Browser {
  constructor(executable) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'galvora-chromium-'));
    this.process = spawn(executable, [
      '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--disable-gpu',
      '--no-first-run', '--no-default-browser-check', '--disable-extensions',
      '--allow-file-access-from-files', `--user-data-dir=${this.profile}`, 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
    this.out = this.process.stdio[3];
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        if (message.id && this.pending.has(message.id)) {
          const { resolve, reject, what } = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) reject(new Error(`${what}: ${message.error.message}`));
          else resolve(message.result);
        } else if (message.method) {
          for (const l of [...this.listeners]) l(message);
        }
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.out.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => {
      const what = method + (params.expression ? ` ${params.expression.slice(0, 80)}` : '');
      this.pending.set(id, { resolve, reject, what });
      setTimeout(() => {
        if (this.pending.delete(id)) reject(new Error(`${method}: no answer`));
      }, 60000);
    });
  }
  // The next event of one of `methods` (a name or a list) for the session;
  // the wait starts at the call, so call it before the command that causes it.
  waitFor(methods, sessionId, timeout = 30000) {
    const wanted = [].concat(methods);
    const method = wanted.join(' or ');
    return new Promise((resolve, reject) => {
      const listener = (m) => {
        if (wanted.includes(m.method) && m.sessionId === sessionId) {
          this.listeners.splice(this.listeners.indexOf(listener), 1);
          clearTimeout(timer);
          resolve(m.params);
        }
      };
      const timer = setTimeout(() => {
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        reject(new Error(`${method}: did not come`));
      }, timeout);
      this.listeners.push(listener);
    });
  }
  async close() {
    try {
      await this.send('Browser.close');
    } catch (e) {
      this.process.kill();
    }
    await new Promise((r) => (this.process.exitCode !== null ? r() : this.process.on('exit', r)));
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.session = sessionId;
  }
  static async open(browser) {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(browser, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Network.enable');
    page.requested = [];
    browser.listeners.push((m) => {
      if (m.sessionId === sessionId && m.method === 'Network.requestWillBeSent') {
        page.requested.push(decodeURIComponent(m.params.request.url.split('/').pop()));
      }
    });
    return page;
  }
  send(method, params) {
    return this.browser.send(method, params, this.session);
  }
  async viewport(width, height, mobile) {
    await this.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: mobile ? 2 : 1, mobile,
    });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: mobile, maxTouchPoints: 1 });
  }
  async goto(url, scripts = true) {
    const loaded = this.browser.waitFor('Page.loadEventFired', this.session);
    await this.send('Page.navigate', { url });
    await loaded;
    if (scripts) await this.settle();
  }
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  // Every image in the page loaded (or failed), two frames painted.
  async settle() {
    await this.eval(`Promise.all([...document.images].filter(i => !i.complete).map(i =>
        new Promise(r => { i.onload = i.onerror = r; setTimeout(r, 3000); })))
      .then(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))`);
  }
  async center(selector) {
    const box = await this.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null; e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()`);
    if (!box) throw new Error(`nothing matches ${selector}`);
    return box;
  }
  async click(selector) {
    const { x, y } = await this.center(selector);
    await this.clickAt(x, y);
  }
  async clickAt(x, y) {
    await this.press(x, y);
    await this.settle();
  }
  // Clicks a link to another page and waits for that page to load: the
  // page clicked on goes away, so nothing may be asked of it meanwhile.
  async follow(selector) {
    const { x, y } = await this.center(selector);
    const loaded = this.browser.waitFor('Page.loadEventFired', this.session);
    await this.press(x, y);
    await loaded;
    await this.settle();
  }
  async press(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
  }
  async key(key) {
    const codes = { ArrowRight: 39, ArrowLeft: 37, Escape: 27 };
    for (const type of ['keyDown', 'keyUp']) {
      await this.send('Input.dispatchKeyEvent', {
        type, key, code: key, windowsVirtualKeyCode: codes[key], nativeVirtualKeyCode: codes[key],
      });
    }
    await this.settle();
  }
  async swipe(fromX, toX, y) {
    const point = (x) => [{ x, y, id: 1 }];
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(fromX) });
    for (let i = 1; i <= 5; i++) {
      await this.send('Input.dispatchTouchEvent', {
        type: 'touchMove', touchPoints: point(fromX + ((toX - fromX) * i) / 5),
      });
    }
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await this.settle();
  }
  // The browser's Back button: waits until the page has taken the history
  // step (an address within the page, or another page loaded), then settles.
  async back() {
    const { currentIndex, entries } = await this.send('Page.getNavigationHistory');
    const moved = this.browser.waitFor(['Page.navigatedWithinDocument', 'Page.loadEventFired'],
      this.session);
    await this.send('Page.navigateToHistoryEntry', { entryId: entries[currentIndex - 1].id });
    await moved;
    await this.settle();
  }
  // Waits, up to `timeout` ms, until the expression is true in the page; its
  // last value.
  async until(expression, timeout = 10000) {
    return this.eval(`new Promise((resolve) => {
      const start = Date.now();
      (function poll() {
        const value = (${expression});
        if (value || Date.now() - start > ${timeout}) resolve(value);
        else setTimeout(poll, 50);
      })();
    })`);
  }
  // The file name of the largest picture visible on the screen.
  largestPicture() {
    return this.eval(`(() => {
      let best = null, area = 0;
      for (const img of document.images) {
        const r = img.getBoundingClientRect();
        const w = Math.min(r.right, innerWidth) - Math.max(r.left, 0);
        const h = Math.min(r.bottom, innerHeight) - Math.max(r.top, 0);
        if (w <= 0 || h <= 0 || !img.complete || img.naturalWidth === 0) continue;
        if (getComputedStyle(img).visibility === 'hidden' || img.closest('[hidden]')) continue;
        if (w * h > area) { area = w * h; best = img; }
      }
      return best ? decodeURIComponent(best.currentSrc.split('/').pop()) : null; })()`);
  }
  hash() {
    return this.eval('decodeURIComponent(location.hash)');
  }
  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

// The checks of a script: each prints "ok - what" or "FAILED - what: detail".
let passes = 0;
let failures = 0;
export function check(ok, what, detail) {
  if (ok) {
    passes++;
    console.log(`ok - ${what}`);
  } else {
    failures++;
    console.log(`FAILED - ${what}${detail === undefined ? '' : ': ' + JSON.stringify(detail)}`);
  }
}

// Runs `session(page)` in a fresh browser within `minutes`, then prints the
// count and ends the process, with status 1 when a check failed.
export async function runSession(executable, minutes, session) {
  setTimeout(() => {
    console.log(`FAILED - the browser session took over ${minutes} minutes`);
    process.exit(1);
  }, minutes * 60000).unref();
  const browser = new Browser(executable);
  try {
    await session(await Page.open(browser));
  } catch (e) {
    check(false, 'the browser session ran to its end', String((e && e.stack) || e));
  } finally {
    await browser.close();
  }
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}
