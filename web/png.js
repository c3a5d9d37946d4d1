// PNG files in the browser: 8-bit RGB and 16-bit grey, one zlib stream
// through CompressionStream, one filter for the whole image (of NONE, SUB and
// PAETH the one that compresses two samples of it best, as q32tex chooses).
const kSampleBytes = 16 << 10;

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
  return crc;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length), view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Rows y0 … y1 − 1 filtered: each the filter byte and the filtered bytes.
function filterRows(data, stride, bpp, filter, y0, y1) {
  const out = new Uint8Array((y1 - y0) * (stride + 1));
  for (let y = y0; y < y1; ++y) {
    const row = y * stride, prev = (y - 1) * stride, o = (y - y0) * (stride + 1) + 1;
    out[o - 1] = filter;
    for (let i = 0; i < stride; ++i) {
      const x = data[row + i], a = i >= bpp ? data[row + i - bpp] : 0;
      if (filter === 0) out[o + i] = x;
      else if (filter === 1) out[o + i] = x - a;
      else {
        const b = y > 0 ? data[prev + i] : 0, c = y > 0 && i >= bpp ? data[prev + i - bpp] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        out[o + i] = x - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
      }
    }
  }
  return out;
}

async function chooseFilter(data, stride, bpp, height) {
  const rows = Math.max(1, Math.floor(kSampleBytes / (stride + 1)));
  let best = Infinity, chosen = 1;
  for (const filter of [1, 0, 4]) {
    let total = 0;
    for (const part of [1, 2]) {
      const y0 = Math.min(height - 1, Math.floor((height * part) / 3));
      total += (await deflate(filterRows(data, stride, bpp, filter, y0, Math.min(height, y0 + rows)))).length;
    }
    if (total < best) [best, chosen] = [total, filter];
  }
  return chosen;
}

// A PNG of width × height samples in data: colour 'rgb' (8-bit) or 'grey16'
// (big-endian 16-bit samples).
export async function encodePng(width, height, colour, data) {
  const bpp = colour === 'rgb' ? 3 : 2, stride = width * bpp;
  const filter = await chooseFilter(data, stride, bpp, height);
  const ihdr = new Uint8Array(13), view = new DataView(ihdr.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  ihdr.set(colour === 'rgb' ? [8, 2, 0, 0, 0] : [16, 0, 0, 0, 0], 8);
  const idat = await deflate(filterRows(data, stride, bpp, filter, 0, height));
  const signature = Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10);
  return new Blob([signature, chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', new Uint8Array(0))],
                  { type: 'image/png' });
}
