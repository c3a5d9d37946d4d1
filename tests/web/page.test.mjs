// The page in Chromium (Playwright's core driving Debian's chromium): renders
// of fragments against q32tex render, controls, shared links, downloads,
// presets, a render superseded mid-way, hostile fragments, no console errors.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { decodePng, rgbOf } from './png.mjs';
import { q32tex, records, root, texRender, tmp, webDir } from './support.mjs';

const kWait = 20000; // ms for any one render of the tables (each takes well under 1 s)

function findChromium() {
  if (process.env.Q32_CHROMIUM) return process.env.Q32_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of ['chromium', 'chromium-browser'])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  return '/usr/bin/chromium';
}

let server, base, browser, page;
const problems = []; // console errors and page errors of every page

function watch(p) {
  p.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  p.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  return p;
}

before(async () => {
  server = spawn('python3', [path.join(root, 'scripts/web_serve.py'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  base = await new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve(String(d).trim()));
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-quic'],
  });
  page = watch(await (await browser.newContext({ acceptDownloads: true })).newPage());
});

after(async () => {
  await browser?.close();
  server?.kill();
});

// Waits until the canvas holds the render of the fragment the page shows.
async function rendered(p = page) {
  await p.waitForFunction(() => {
    const c = document.getElementById('texture');
    return c.dataset.state === 'done' && c.dataset.fragment === location.hash.slice(1);
  }, null, { timeout: kWait });
  return p.evaluate(() => location.hash.slice(1));
}

// SHA-256 of the canvas's RGB bytes, and its size.
function canvasDigest(p = page) {
  return p.evaluate(async () => {
    const c = document.getElementById('texture');
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set(rgba.subarray(i, i + 3), j);
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
    return { width: c.width, height: c.height, sha: [...hash].map((b) => b.toString(16).padStart(2, '0')).join('') };
  });
}

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function assertSameAsTex(fragment, p = page) {
  const tex = texRender(fragment).texture;
  assert.deepEqual(await canvasDigest(p), { width: tex.width, height: tex.height, sha: sha(rgbOf(tex)) },
                   `#${fragment}`);
}

test('records given by fragment render the pixels of q32tex render', async () => {
  await page.goto(`${base}#${records[0]}`);
  assert.equal(await page.evaluate(() => crossOriginIsolated), true);
  for (const [i, fragment] of records.entries()) {
    // The first few open as links, the others as edits of the fragment.
    if (i < 3) await page.goto(`${base}?open=${i}#${fragment}`);
    else await page.evaluate((f) => { location.hash = f; }, fragment);
    await rendered();
    assert.deepEqual(await page.locator('#controls .msg:not(:empty)').allTextContents(), [], fragment);
    await assertSameAsTex(fragment);
  }
});

test('a control changes the render and the fragment; the link restores the record', async () => {
  await page.goto(`${base}#noise=turbulence&x-size=8&y-size=8&palette=20&size=200x120`);
  await rendered();
  await page.fill('input[name=amplitude]', '150');
  await page.press('input[name=amplitude]', 'Enter');
  assert.match(await rendered(), /(^|&)amplitude=150(&|$)/);
  await page.focus('#hi-freq-range');
  await page.keyboard.press('ArrowRight'); // 2 → 3, from the keyboard
  assert.match(await rendered(), /(^|&)hi-freq=3(&|$)/);
  await page.check('input[name=palette][value="31"]');
  await page.selectOption('select[name=pattern]', 'stripes');
  await page.click('#new-seed');
  await page.check('input[name=seamless]');
  const shown = await rendered();
  for (const part of ['palette=31', 'pattern=stripes', 'seamless']) assert.ok(shown.split('&').includes(part), shown);
  assert.match(shown, /(^|&)seed=[1-9]/);
  await assertSameAsTex(shown);

  const other = watch(await browser.newPage());
  await other.goto(page.url());
  assert.equal(await rendered(other), shown);
  assert.equal(await other.inputValue('input[name=amplitude]'), '150');
  assert.equal(await other.isChecked('input[name=palette][value="31"]'), true);
  assert.deepEqual(await canvasDigest(other), await canvasDigest());
  await other.close();
});

test('the downloads equal q32tex render, its index image, height map and normal map', async () => {
  const get = async (button) => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    return decodePng(fs.readFileSync(await download.path()));
  };
  // A texture that does not tile, and one that tiles (its normals wrap),
  // with the strength and green of the page's controls.
  const cases = [
    ['noise=diff&amplitude=120&dnoise-fact=30&palette=43&size=160x100', '8', 'up'],
    ['noise=turbulence&x-size=8&y-size=8&max-random=8&amplitude=120&size=128x64', '2.5', 'down'],
  ];
  for (const [fragment, strength, y] of cases) {
    await page.goto(`${base}#${fragment}`);
    await rendered();
    const tex = texRender(fragment, { index: true, height: true,
                                      normal: ['--normal-strength', strength, '--normal-y', y] });
    const png = await get('#download-png');
    assert.deepEqual([png.width, png.height, png.colour], [tex.texture.width, tex.texture.height, 2]);
    assert.equal(sha(png.pixels), sha(tex.texture.pixels), fragment);
    const heights = await get('#download-heights');
    assert.deepEqual([heights.depth, heights.colour], [16, 0]);
    assert.equal(sha(heights.pixels), sha(tex.height.pixels), fragment);
    assert.equal(sha(heights.pixels.filter((_, i) => i % 2 === 0)), sha(tex.index.pixels));
    await page.fill('#normal-strength', strength);
    await page.selectOption('#normal-y', y);
    const normals = await get('#download-normals');
    assert.deepEqual([normals.depth, normals.colour], [8, 2]);
    assert.equal(sha(normals.pixels), sha(tex.normal.pixels), fragment);
  }
  // A strength out of range is refused beside the control, nothing saved.
  await page.fill('#normal-strength', '20000');
  await page.click('#download-normals');
  assert.match(await page.textContent('#normal-msg'), /0 to 10000/);
});

test('presets load from a file and save to one that q32tex renders alike', async () => {
  await page.goto(base);
  await rendered();
  await page.setInputFiles('#preset-file', path.join(root, 'tools/presets/lava.preset'));
  await page.waitForFunction(() => location.hash.length > 1, null, { timeout: kWait });
  await rendered();
  const lava = texRender('preset=lava').texture;
  assert.equal((await canvasDigest()).sha, sha(rgbOf(lava)));

  await page.fill('input[name=shift]', '30');
  await page.press('input[name=shift]', 'Enter');
  await rendered();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-preset')]);
  const saved = path.join(tmp, 'saved.preset'), out = path.join(tmp, 'saved.png');
  fs.copyFileSync(await download.path(), saved);
  execFileSync(q32tex, ['render', '--preset', saved, '-o', out], { stdio: 'pipe' });
  assert.equal((await canvasDigest()).sha, sha(rgbOf(decodePng(fs.readFileSync(out)))));

  await page.setInputFiles('#preset-file', { name: 'bad.preset', mimeType: 'text/plain',
                                             buffer: Buffer.from('amplitude = 900\n') });
  await page.waitForFunction(() => document.getElementById('preset-file-msg').textContent.includes('out of range'));
});

test('a new change supersedes a render in progress', async () => {
  await page.goto(base);
  await rendered();
  // About a second of rendering, then a small change at once.
  const slow = 'noise=diff&hi-freq=8&max-random=256&x-size=16&y-size=16&amplitude=100&size=4096x4096';
  const before = await page.evaluate(() => Number(document.getElementById('texture').dataset.cancelled || 0));
  await page.evaluate((f) => { location.hash = f; }, slow);
  await page.waitForFunction(() => document.getElementById('progress').value > 0, null, { timeout: kWait });
  const started = Date.now();
  await page.fill('input[name=amplitude]', '90');
  await page.press('input[name=amplitude]', 'Enter');
  await page.fill('input[name=size]', '128x128');
  await page.press('input[name=size]', 'Enter');
  const shown = await rendered();
  const elapsed = Date.now() - started;
  const c = await page.evaluate(() => ({ ...document.getElementById('texture').dataset }));
  assert.ok(Number(c.cancelled) > before, 'the slow render was cancelled');
  assert.ok(Number(c.lastCancelledRow) < 4096, 'before its last row');
  assert.match(shown, /amplitude=90/);
  await assertSameAsTex(shown);
  console.log(`# superseded a 4096² render at row ${c.lastCancelledRow}; the next was done ${elapsed} ms later`);
});

test('hostile fragments give a message and render the default, never hang', async () => {
  const cases = [
    ['size=65535x65535', 'size'],
    ['size=999999999999x1', 'size'],
    ['amplitude=1e999&noise=%00%FF', 'amplitude'],
    [`hue=${'9'.repeat(5000)}`, 'hue'],
    ['max-random=0', 'max-random'],
    ['%E0%A4%A=%&&&==&seed=-1', 'seed'],
    ['keys=' + '1:2,3'.repeat(2000), 'keys'],
    [`${'x'.repeat(70000)}=1`, 'general'],
    ['<img src=x onerror=alert(1)>=1', 'general'],
  ];
  for (const [fragment, where] of cases) {
    await page.goto(`${base}?hostile#${fragment}`);
    await rendered();
    const text = await page.textContent(`#${where}-msg`);
    assert.ok(text.length > 0, `#${fragment.slice(0, 60)}: a message beside ${where}`);
    const { width, height } = await canvasDigest();
    assert.ok(width * height <= 4096 * 4096);
  }
  assert.equal(await page.locator('img').count(), 0, 'text from the fragment stays text');
});

test('no console errors on any page', () => {
  assert.deepEqual(problems, []);
});
