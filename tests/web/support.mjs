// What the page's tests share: the folders, q32tex of the native build, the
// page's module loaded into Node.js, the records of the tables.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng } from './png.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const webDir = process.env.Q32_WEB_DIR || path.join(root, 'build/web');
export const q32tex = process.env.Q32TEX || path.join(root, 'build/native/bin/q32tex');
export const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'q32web-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));

// The fragment's pairs as q32tex render's arguments.
export function texArgs(fragment) {
  const args = [];
  for (const [name, value] of new URLSearchParams(fragment))
    args.push(name === 'seamless' && value === '' ? '--seamless' : `--${name}=${value}`);
  return args;
}

let serial = 0;
// q32tex render of a fragment: the decoded texture (and index image, height
// map, normal map with extra options).
export function texRender(fragment, { index = false, height = false, normal = null } = {}) {
  const file = (kind) => path.join(tmp, `${kind}${serial}.png`);
  ++serial;
  const extra = [];
  if (index) extra.push('--index', file('i'));
  if (height) extra.push('--height', file('h'));
  if (normal) extra.push('--normal', file('n'), ...normal);
  execFileSync(q32tex, ['render', ...texArgs(fragment), ...extra, '-o', file('t')], { stdio: 'pipe' });
  const read = (on, kind) => (on ? decodePng(fs.readFileSync(file(kind))) : null);
  return { texture: read(true, 't'), index: read(index, 'i'), height: read(height, 'h'), normal: read(normal, 'n') };
}

// The page's module in Node.js: the worker's environment, the .wasm given.
export async function loadModule() {
  const js = path.join(webDir, 'q32web.js');
  globalThis.self ??= { location: { href: `file://${js}` } };
  const { default: create } = await import(js);
  const M = await create({ wasmBinary: fs.readFileSync(path.join(webDir, 'q32web.wasm')) });
  const text = (ptr) => M.UTF8ToString(ptr);
  const withString = (s, f) => {
    const n = M.lengthBytesUTF8(s) + 1, p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    try { return f(p); } finally { M._free(p); }
  };
  return {
    M,
    describe: () => JSON.parse(text(M._q32web_describe())),
    record: (fragment) => JSON.parse(withString(fragment, (p) => text(M._q32web_record(p)))),
    presetFragment: (t) => JSON.parse(withString(t, (p) => text(M._q32web_preset_fragment(p)))),
    presetText: () => text(M._q32web_preset_text()),
  };
}

// Records for the tables: every noise type, every pattern, palettes, a seed,
// seamless, a preset.
export const records = [
  'noise=turbulence&amplitude=120&palette=7&size=512x512',
  '',
  'noise=gradient&pattern=wave&palette=3&size=200x150',
  'noise=diff&dnoise-fact=40&dnoise-bias=20&amplitude=150&pattern=none&palette=29&hue=200',
  'noise=emboss&x-size=4&y-size=3&amplitude=100&pattern=bricks&palette=35&size=300x200',
  'noise=turbulence&seed=5&coor-type=3&x-size=8&y-size=8&max-random=16&hi-freq=5&amplitude=90&palette=44&size=257x131',
  'preset=wood&seamless',
  'preset=marble&better-quality=0&hue=360',
  ...Array.from({ length: 16 }, (_, k) =>
    `noise=${['gradient', 'diff', 'turbulence', 'emboss'][k % 4]}&pattern=${k + 1}&amplitude=${40 + 9 * k}` +
    `&palette=${1 + ((k * 7) % 53)}&size=96x80`),
];
