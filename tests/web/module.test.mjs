// The page's module under Node.js: its renders by bands against q32tex
// render, the fragment's messages and fallbacks, presets both ways, a cancel
// through the progress hook.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { decodePng } from './png.mjs';
import { q32tex, records, texArgs, texRender, tmp, webDir } from './support.mjs';

globalThis.self ??= { location: { href: `file://${path.join(webDir, 'q32web.js')}` } };
const { Engine } = await import(path.join(webDir, 'engine.js'));
const { encodePng } = await import(path.join(webDir, 'png.js'));
const engine = await Engine.load({ wasmBinary: fs.readFileSync(path.join(webDir, 'q32web.wasm')) });

// Renders the current record in bands of varying height, as the worker does.
function renderAll(rec) {
  assert.ok(engine.begin(), engine.errorText());
  const heights = [1, 7, engine.rowsPerBand(), 33];
  for (let y = 0, k = 0; y < rec.height; ++k) {
    const h = Math.min(heights[k % heights.length], rec.height - y);
    assert.ok(engine.rows(y, h), engine.errorText());
    y += h;
  }
}

function firstDifference(a, b) {
  if (a.length !== b.length) return `lengths ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return `byte ${i}: ${a[i]} against ${b[i]}`;
  return null;
}

test('the options of the table are q32tex render options', () => {
  const d = engine.describe();
  assert.equal(d.params.length, 14);
  const args = d.params.map((p) => `--${p.option}=${p.default}`);
  execFileSync(q32tex, ['info', ...args], { stdio: 'pipe' });
  assert.equal(d.palettes.length, 53);
  assert.equal(d.patterns.length, 17);
  assert.ok(d.presets.includes('wood'));
});

test('renders by bands give the pixels and index bytes of q32tex render', () => {
  const palettes = Array.from({ length: 53 }, (_, i) => `noise=gradient&amplitude=150&palette=${i + 1}&hue=${(7 * i) % 361}&size=64x24`);
  for (const fragment of [...records, ...palettes]) {
    const rec = engine.record(fragment);
    assert.deepEqual(rec.messages, {}, fragment);
    renderAll(rec);
    const tex = texRender(fragment, { index: true });
    assert.deepEqual([tex.texture.width, tex.texture.height], [rec.width, rec.height], fragment);
    assert.equal(firstDifference(engine.rgb(), tex.texture.pixels), null, fragment);
    const high = engine.heights16().filter((_, i) => i % 2 === 0);
    assert.equal(firstDifference(high, tex.index.pixels), null, `${fragment}: heights against the index`);
  }
});

test('the PNG files decode to the render', async () => {
  const rec = engine.record('noise=turbulence&amplitude=90&palette=20&size=123x77');
  renderAll(rec);
  const png = decodePng(new Uint8Array(await (await encodePng(123, 77, 'rgb', engine.rgb())).arrayBuffer()));
  assert.deepEqual([png.width, png.height, png.colour, png.depth], [123, 77, 2, 8]);
  assert.equal(firstDifference(png.pixels, texRender(rec.fragment).texture.pixels), null);
  const grey = decodePng(new Uint8Array(await (await encodePng(123, 77, 'grey16', engine.heights16())).arrayBuffer()));
  assert.deepEqual([grey.colour, grey.depth], [0, 16]);
  assert.equal(firstDifference(grey.pixels, engine.heights16()), null);
});

test('values the page does not take give a message and the default', () => {
  const cases = [
    ['amplitude=999', 'amplitude', { amplitude: 0 }],
    ['noise=plasma', 'noise', { noise: 3 }],
    ['x-size=-4', 'x-size', { 'x-size': 1 }],
    ['hue=abc', 'hue', { hue: 40 }],
    ['pattern=spirals', 'pattern', { pattern: 9 }],
    ['size=65535x65535', 'size', { width: 256, height: 256 }],
    ['size=100000x2', 'size', { width: 256 }],
    ['size=5000x5000', 'size', { width: 256 }],
    ['size=0x10', 'size', { width: 256 }],
    ['palette=54', 'palette', { palette: 12 }],
    ['keys=0:1,2', 'keys', { palette: 12 }],
    ['seed=99999999999', 'seed', { seed: 0 }],
    ['seed=2&noise=emboss', 'seed', { seed: 0 }],
    ['seamless=maybe', 'seamless', { seamless: false }],
    ['seamless&noise=emboss', 'seamless', { seamless: false }],
    ['seamless&noise=turbulence&size=100x100', 'size', { seamless: true, width: 280, height: 280 }],
    ['preset=../../etc/passwd', 'preset', { preset: '' }],
    ['colour=red', '', {}],
  ];
  for (const [fragment, where, expect] of cases) {
    const rec = engine.record(fragment);
    assert.ok(rec.messages[where], `${fragment}: a message for '${where}' in ${JSON.stringify(rec.messages)}`);
    for (const [k, v] of Object.entries(expect)) assert.equal(rec.values[k] ?? rec[k], v, `${fragment}: ${k}`);
    assert.ok(engine.begin(), fragment);
  }
});

test('hostile fragments end in a record the page renders', () => {
  const long = 'x'.repeat(100000);
  for (const fragment of ['%%%&&==&=%zz', `amplitude=${long}`, `${long}=1`, 'size=8192x8192&size=1x1',
                          'keys=' + '0:0,0,0/'.repeat(5000) + '255:1,1,1', '\u0000=\u0000', 'hue=%FF%FE']) {
    const rec = engine.record(fragment);
    assert.ok(rec.width * rec.height <= engine.describe().limits.maxPixels);
    for (const m of Object.values(rec.messages)) assert.ok(m.length < 600, 'messages echo at most 200 bytes');
  }
});

test('the fragment a record gives reads back to the same record', () => {
  for (const fragment of [...records, 'palette=12', 'hue=40&palette=12', 'preset=wood&amplitude=20',
                          'noise=2&pattern=0&seed=0&size=256x256', 'keys=0:0,0,0/255:255,0,0']) {
    const rec = engine.record(fragment), again = engine.record(rec.fragment);
    assert.deepEqual({ ...again, fragment: '', sizeGiven: 0 }, { ...rec, fragment: '', sizeGiven: 0 }, fragment);
  }
  assert.equal(engine.record('hue=40&palette=12&noise=3&amplitude=0').fragment, 'hue=40');
  assert.equal(engine.record('noise=turbulence&amplitude=120&palette=7&size=512x512').fragment,
               'noise=turbulence&amplitude=120&palette=7&size=512x512');
});

test('saved preset text renders in q32tex as the page renders it', () => {
  const fragment = 'noise=diff&amplitude=77&seed=4&keys=0:10,20,30/128:200,100,0/255:255,255,255&size=90x60';
  const rec = engine.record(fragment);
  renderAll(rec);
  const file = path.join(tmp, 'saved.preset');
  fs.writeFileSync(file, engine.presetText());
  const out = path.join(tmp, 'saved.png');
  execFileSync(q32tex, ['render', '--preset', file, '-o', out], { stdio: 'pipe' });
  assert.equal(firstDifference(engine.rgb(), decodePng(fs.readFileSync(out)).pixels), null);
});

test('preset files read as q32tex reads them', () => {
  const dir = path.join(path.dirname(q32tex), '../../../tools/presets');
  for (const name of engine.describe().presets) {
    const loaded = engine.presetFragment(fs.readFileSync(path.join(dir, `${name}.preset`), 'utf8'));
    assert.ok(loaded.fragment !== undefined, loaded.message);
    const rec = engine.record(loaded.fragment);
    renderAll(rec);
    const tex = texRender(`preset=${name}`).texture;
    assert.equal(firstDifference(engine.rgb(), tex.pixels), null, name);
  }
  assert.match(engine.presetFragment('amplitude = 500\n').message, /out of range/);
  assert.match(engine.presetFragment('colour = red\n').message, /unknown field/);
});

test('a cancel through the progress hook stops the band', () => {
  const rec = engine.record('noise=turbulence&hi-freq=8&max-random=256&x-size=2&y-size=2&size=512x512');
  assert.ok(engine.begin());
  let calls = 0;
  assert.equal(engine.rows(0, 64, () => ++calls < 5), null);
  assert.equal(calls, 5);
  assert.match(engine.errorText(), /5200/);
  assert.ok(engine.rows(0, 64), 'the next band renders');
  void texArgs;
  void rec;
});
