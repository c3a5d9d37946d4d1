// The page's worker: the module renders here, band by band, so the page
// never waits.  A new render request supersedes the one in progress: the
// progress hook of q32RenderRect (called once a row) answers 0 as soon as it
// sees a newer request, through the shared counter where the page is
// cross-origin isolated, else once the worker has read the request between
// two bands.
import { Engine } from './engine.js';
import { encodePng } from './png.js';

let engine = null;
let latest = 0; // the newest render request read
let shared = null; // Int32Array: the newest request the page made
let pending = null; // the request to start next
let running = false;
let doneId = 0; // the request whose image the module holds, complete
const queue = []; // messages that came before the module

const newest = () => (shared ? Math.max(Atomics.load(shared, 0), latest) : latest);
const post = (message, transfer = []) => self.postMessage(message, transfer);

// A task's turn for the worker's messages between two bands.
function yieldToMessages() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

async function render(job) {
  const started = performance.now();
  const record = engine.record(job.fragment);
  doneId = 0;
  post({ type: 'record', id: job.id, record });
  if (!engine.begin()) {
    post({ type: 'failed', id: job.id, message: engine.errorText() });
    return;
  }
  const band = engine.rowsPerBand(), live = () => newest() === job.id;
  for (let y = 0; y < record.height; y += band) {
    const h = Math.min(band, record.height - y);
    const rgba = live() ? engine.rows(y, h, live) : null;
    if (!rgba) {
      if (!live()) post({ type: 'cancelled', id: job.id, row: y });
      else post({ type: 'failed', id: job.id, message: engine.errorText() });
      return;
    }
    post({ type: 'rows', id: job.id, y, h, rgba }, [rgba.buffer]);
    await yieldToMessages();
  }
  doneId = job.id;
  post({ type: 'done', id: job.id, ms: performance.now() - started });
}

async function renderLoop() {
  running = true;
  while (pending) {
    const job = pending;
    pending = null;
    await render(job);
  }
  running = false;
}

async function download(message) {
  if (message.id !== doneId) {
    post({ type: 'png', id: message.id, kind: message.kind, error: 'the texture changed; try again' });
    return;
  }
  const { width, height } = engine.current;
  let blob;
  if (message.kind === 'heights') {
    blob = await encodePng(width, height, 'grey16', engine.heights16());
  } else if (message.kind === 'normals') {
    const rgb = engine.normals(message.strength, message.yDown);
    if (!rgb) {
      post({ type: 'png', id: message.id, kind: message.kind, error: engine.errorText() });
      return;
    }
    blob = await encodePng(width, height, 'rgb', rgb);
  } else {
    blob = await encodePng(width, height, 'rgb', engine.rgb());
  }
  post({ type: 'png', id: message.id, kind: message.kind, blob });
}

function handle(message) {
  switch (message.type) {
    case 'render':
      latest = Math.max(latest, message.id);
      pending = message;
      if (!running) renderLoop();
      break;
    case 'palettes': {
      const tables = engine.palettes(message.hue);
      post({ type: 'palettes', hue: message.hue, tables }, [tables.buffer]);
      break;
    }
    case 'png':
      download(message);
      break;
    case 'preset-text':
      post({ type: 'preset-text', text: engine.presetText() });
      break;
    case 'preset-file':
      post({ type: 'preset-file', ...engine.presetFragment(message.text) });
      break;
  }
}

self.onmessage = (event) => {
  if (event.data.type === 'shared') shared = event.data.counter;
  else if (engine) handle(event.data);
  else queue.push(event.data);
};

Engine.load().then((e) => {
  engine = e;
  post({ type: 'ready', table: engine.describe(), isolated: shared !== null });
  for (const message of queue.splice(0)) handle(message);
}, (error) => post({ type: 'fatal', message: String(error) }));
