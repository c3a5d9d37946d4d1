// The page: the record lives in the URL fragment as q32tex's render options;
// every change asks the worker for a render of the new fragment, which
// cancels the one in progress, and the canvas fills band by band.
// canvas#texture's data-state is "done" once it holds the render of the
// record the fragment names.
import { buildControls } from './controls.js';

const kMaxFragment = 64 << 10; // longer fragments are cut

const canvas = document.getElementById('texture');
const context = canvas.getContext('2d');
const status = document.getElementById('status');
const progress = document.getElementById('progress');
const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
// The newest request, also in shared memory where the page may have it, so
// that the worker's progress hook sees it during a band.
const counter = self.crossOriginIsolated ? new Int32Array(new SharedArrayBuffer(4)) : null;
let requestId = 0;
let fragment = null; // the current record's fragment, as the module writes it
let wanted = ''; // the fragment of the newest request, which the next change edits
let record = null;
let controls = null;
let hueShown = null;
let cut = '';

function request(text) {
  if (text.length > kMaxFragment) {
    cut = `The link's fragment is longer than ${kMaxFragment >> 10} KiB; only its start is read.`;
    text = text.slice(0, kMaxFragment);
  }
  wanted = text;
  ++requestId;
  if (counter) Atomics.store(counter, 0, requestId);
  worker.postMessage({ type: 'render', id: requestId, fragment: text });
  canvas.dataset.state = 'rendering';
  setDownloads(false);
}

// A control's new value: the fragment with that option set (null: removed).
function change(option, value) {
  const params = new URLSearchParams(wanted);
  // A preset starts the record afresh; none leaves the options as they are.
  if (option === 'preset' && value) {
    request(`preset=${encodeURIComponent(value)}`);
    return;
  }
  if (option === 'preset') value = null;
  if (option === 'palette') params.delete('keys');
  if (value === null) params.delete(option);
  else params.set(option, value);
  request(params.toString());
}

function showRecord(r) {
  record = r;
  fragment = wanted = r.fragment;
  const url = `${location.pathname}${location.search}${fragment ? `#${fragment}` : ''}`;
  if (`${location.pathname}${location.search}${location.hash}` !== url) history.replaceState(null, '', url);
  controls.update(r);
  if (cut) document.getElementById('general-msg').textContent = `${cut} ${r.messages[''] || ''}`;
  cut = '';
  if (canvas.width !== r.width || canvas.height !== r.height) {
    canvas.width = r.width;
    canvas.height = r.height;
  }
  canvas.setAttribute('aria-label', `The texture, ${r.width} × ${r.height}: ${fragment || 'the defaults'}`);
  // One span an argument, so that a line breaks between arguments only.
  document.getElementById('command').replaceChildren(...commandLine(fragment).flatMap((arg, i) => {
    const span = document.createElement('span');
    span.textContent = arg;
    return i ? [' ', span] : [span];
  }));
  if (r.values.hue !== hueShown) {
    hueShown = r.values.hue;
    worker.postMessage({ type: 'palettes', hue: hueShown });
  }
}

function commandLine(text) {
  const quote = (s) => (/^[\w.,:/=+-]*$/.test(s) ? s : `'${s.replace(/'/g, "'\\''")}'`);
  const args = [...new URLSearchParams(text)].map(([k, v]) =>
    (k === 'seamless' && v === '' ? '--seamless' : `--${k} ${quote(v)}`));
  return ['q32tex render', ...args, '-o texture.png'];
}

// The bands that came since the last frame, painted at once: one
// putImageData a frame keeps the page up with the worker on large canvases.
let bands = [];
function paint() {
  const current = bands.filter((b) => b.id === requestId);
  bands = [];
  if (current.length === 0) return;
  const w = canvas.width, y0 = current[0].y, h = current.reduce((n, b) => n + b.h, 0);
  const data = current.length === 1 ? current[0].rgba : new Uint8ClampedArray(4 * w * h);
  if (current.length > 1) current.forEach((b) => data.set(b.rgba, 4 * w * (b.y - y0)));
  context.putImageData(new ImageData(data, w, h), 0, y0);
  progress.value = (y0 + h) / canvas.height;
}

function showTiled() {
  const box = document.getElementById('tiled-box'), tiled = document.getElementById('tiled');
  box.hidden = !record.seamless;
  if (box.hidden) return;
  // Four copies, at a reduced scale beyond 4096 pixels a side.
  const scale = Math.min(1, 4096 / (2 * Math.max(canvas.width, canvas.height)));
  const w = Math.round(canvas.width * scale), h = Math.round(canvas.height * scale);
  tiled.width = 2 * w;
  tiled.height = 2 * h;
  const c = tiled.getContext('2d');
  for (const [x, y] of [[0, 0], [w, 0], [0, h], [w, h]]) c.drawImage(canvas, x, y, w, h);
}

function drawStrips(tables) {
  controls.strips.forEach((strip, i) => {
    const image = new ImageData(256, 1);
    for (let k = 0; k < 256; ++k) {
      image.data.set(tables.subarray(768 * i + 3 * k, 768 * i + 3 * k + 3), 4 * k);
      image.data[4 * k + 3] = 255;
    }
    strip.getContext('2d').putImageData(image, 0, 0);
  });
}

function setDownloads(enabled) {
  for (const id of ['download-png', 'download-heights', 'download-normals'])
    document.getElementById(id).disabled = !enabled;
}

function save(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function fileName(suffix) {
  const r = record, base = r.preset || ['gradient', 'diff', 'turbulence', 'emboss'][r.values.noise] || 'texture';
  return `q32-${base}-${r.width}x${r.height}${suffix}`;
}

const handlers = {
  ready(m) {
    controls = buildControls(m.table, change);
    request(location.hash.slice(1));
  },
  record(m) {
    if (m.id !== requestId) return;
    showRecord(m.record);
    status.textContent = `Rendering ${m.record.width} × ${m.record.height}…`;
    progress.value = 0;
  },
  rows(m) {
    if (m.id !== requestId) return;
    bands.push(m);
    if (bands.length === 1) requestAnimationFrame(paint);
  },
  done(m) {
    if (m.id !== requestId) return;
    paint();
    canvas.dataset.state = 'done';
    canvas.dataset.fragment = fragment;
    status.textContent = `Rendered ${canvas.width} × ${canvas.height} in ${Math.round(m.ms)} ms.`;
    progress.value = 1;
    setDownloads(true);
    showTiled();
  },
  cancelled(m) {
    canvas.dataset.cancelled = String(Number(canvas.dataset.cancelled || 0) + 1);
    canvas.dataset.lastCancelledRow = String(m.row);
  },
  failed(m) {
    if (m.id !== requestId) return;
    canvas.dataset.state = 'error';
    status.textContent = `Nothing rendered: ${m.message}`;
  },
  fatal(m) {
    canvas.dataset.state = 'error';
    status.textContent = `The module did not load: ${m.message}`;
  },
  palettes(m) {
    if (m.hue === hueShown) drawStrips(m.tables);
  },
  png(m) {
    if (m.error) status.textContent = `No download: ${m.error}`;
    else save(m.blob, fileName({ heights: '-height.png', normals: '-normal.png' }[m.kind] || '.png'));
  },
  'preset-text'(m) {
    save(new Blob([m.text], { type: 'text/plain' }), fileName('.preset'));
  },
  'preset-file'(m) {
    document.getElementById('preset-file-msg').textContent = m.message ? `Not loaded: ${m.message}` : '';
    if (!m.message) request(m.fragment);
  },
};

worker.onmessage = (event) => handlers[event.data.type]?.(event.data);
worker.onerror = (event) => handlers.fatal({ message: event.message || 'the worker failed' });
if (counter) worker.postMessage({ type: 'shared', counter });

addEventListener('hashchange', () => {
  const text = location.hash.slice(1);
  if (text !== fragment && controls) request(text);
});
document.getElementById('download-png').addEventListener('click', () =>
  worker.postMessage({ type: 'png', id: requestId, kind: 'texture' }));
document.getElementById('download-heights').addEventListener('click', () =>
  worker.postMessage({ type: 'png', id: requestId, kind: 'heights' }));
document.getElementById('download-normals').addEventListener('click', () => {
  const input = document.getElementById('normal-strength'), strength = Number(input.value);
  const msg = document.getElementById('normal-msg');
  if (input.value.trim() === '' || !(strength >= 0 && strength <= 10000)) {
    msg.textContent = 'The strength is a number from 0 to 10000.';
    input.focus();
    return;
  }
  msg.textContent = '';
  worker.postMessage({ type: 'png', id: requestId, kind: 'normals', strength,
                       yDown: document.getElementById('normal-y').value === 'down' });
});
document.getElementById('save-preset').addEventListener('click', () =>
  worker.postMessage({ type: 'preset-text' }));
document.getElementById('reset').addEventListener('click', () => request(''));
document.getElementById('preset-file').addEventListener('change', async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  if (file.size > 1 << 20) {
    document.getElementById('preset-file-msg').textContent = 'Not loaded: a preset file is at most 1 MiB.';
    return;
  }
  worker.postMessage({ type: 'preset-file', text: await file.text() });
});
