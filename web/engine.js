// The page's module (q32web.js) behind plain calls: the table, records of
// fragments, preset text, palette tables, and the render by bands.  Used by
// the worker and by the tests under Node.js.
import createQ32Module from './q32web.js';

// Pixels of one band: about this many, so that a band takes a few
// milliseconds and the worker reads its messages between bands.
const kBandPixels = 1 << 16;

export class Engine {
  static async load(options = {}) {
    return new Engine(await createQ32Module(options));
  }

  constructor(M) {
    this.M = M;
    this.paletteCount = this.describe().palettes.length;
    // The progress hook's answer (q32RenderRect calls it once a row): false
    // stops the render.
    this.keepGoing = () => true;
    M.q32Step = (code) => (code !== 2 || this.keepGoing() ? 1 : 0);
  }

  text(ptr) {
    return this.M.UTF8ToString(ptr);
  }

  withString(s, f) {
    const M = this.M, n = M.lengthBytesUTF8(s) + 1, p = M._malloc(n);
    if (!p) throw new Error('out of memory');
    M.stringToUTF8(s, p, n);
    try {
      return f(p);
    } finally {
      M._free(p);
    }
  }

  describe() {
    return JSON.parse(this.text(this.M._q32web_describe()));
  }

  // The record of a fragment (without '#'); it becomes the one to render.
  record(fragment) {
    this.current = JSON.parse(this.withString(fragment, (p) => this.text(this.M._q32web_record(p))));
    return this.current;
  }

  presetText() {
    return this.text(this.M._q32web_preset_text());
  }

  // {fragment} of a preset file's text, or {message}.
  presetFragment(text) {
    return JSON.parse(this.withString(text, (p) => this.text(this.M._q32web_preset_fragment(p))));
  }

  // The predefined palettes' colour tables with a hue: 768 bytes each.
  palettes(hue) {
    const p = this.M._q32web_palettes(hue);
    return this.M.HEAPU8.slice(p, p + this.paletteCount * 768);
  }

  errorText() {
    const code = this.M._q32web_error();
    return `${this.text(this.M._q32web_error_text(code))} (error ${code})`;
  }

  // Makes the current record's image; false (see errorText) when it cannot.
  begin() {
    return this.M._q32web_begin() === 1;
  }

  rowsPerBand() {
    return Math.max(1, Math.floor(kBandPixels / this.current.width));
  }

  // Rows y … y + h − 1 as RGBA (a fresh array), or null after a cancel or
  // a failure (errorText).
  rows(y, h, keepGoing = () => true) {
    this.keepGoing = keepGoing;
    const ok = this.M._q32web_rows(y, h) === 1;
    this.keepGoing = () => true;
    if (!ok) return null;
    const p = this.M._q32web_band();
    return new Uint8ClampedArray(this.M.HEAPU8.slice(p, p + 4 * this.current.width * h).buffer);
  }

  // The whole image, once every band is rendered: RGB bytes, and the
  // heights as 16-bit samples (big-endian, floor(65536 · height), whose high
  // byte is the index byte).
  rgb() {
    const { width, height } = this.current, p = this.M._q32web_rgb();
    return this.M.HEAPU8.subarray(p, p + 3 * width * height);
  }

  // The normal map of the whole image as RGB bytes (q32tex render --normal
  // with --normal-strength and --normal-y), or null (errorText).
  normals(strength, yDown) {
    const { width, height } = this.current, p = this.M._q32web_normals(strength, yDown ? 1 : 0);
    return p ? this.M.HEAPU8.subarray(p, p + 3 * width * height) : null;
  }

  heights16() {
    const { width, height } = this.current, n = width * height;
    const f = this.M.HEAPF32.subarray(this.M._q32web_heights() >> 2, (this.M._q32web_heights() >> 2) + n);
    const out = new Uint8Array(2 * n);
    for (let i = 0; i < n; ++i) {
      const v = Math.min(65535, Math.floor(f[i] * 65536));
      out[2 * i] = v >> 8;
      out[2 * i + 1] = v & 255;
    }
    return out;
  }
}
