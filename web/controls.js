// The form, built from the module's description of the parameter table:
// each input is named as q32tex's long option, with its range, default and
// meaning, and a message slot for a value the record did not take.
const kSizes = ['64x64', '128x128', '256x256', '512x512', '1024x1024', '2048x2048', '4096x4096'];

function el(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (k === 'text') e.textContent = v;
    else if (v !== false && v !== undefined) e.setAttribute(k, v === true ? '' : v);
  }
  e.append(...children);
  return e;
}

function message(option) {
  return el('p', { class: 'msg', id: `${option}-msg`, role: 'status' });
}

// A slider with a number field: the slider changes as it moves, the field
// when it is left or Enter is pressed.
function numberRow(p, onChange) {
  const help = el('p', { class: 'help', id: `${p.option}-help`,
                         text: `${p.meaning ? p.meaning + '. ' : ''}${p.min} … ${p.max}, default ${p.default}` });
  const range = el('input', { type: 'range', id: `${p.option}-range`, min: p.min, max: p.max, step: 1,
                              'aria-label': `${p.option} slider`, 'aria-describedby': help.id });
  const number = el('input', { type: 'number', id: p.option, name: p.option, min: p.min, max: p.max, step: 1,
                               inputmode: 'numeric', 'aria-describedby': `${help.id} ${p.option}-msg` });
  range.addEventListener('input', () => {
    number.value = range.value;
    onChange(p.option, range.value);
  });
  number.addEventListener('change', () => onChange(p.option, number.value));
  const row = el('div', { class: 'row', 'data-option': p.option },
                 el('label', { for: p.option, text: p.option }), range, number, help, message(p.option));
  return { row, set: (v) => { range.value = v; number.value = v; } };
}

function radioGroup(legend, name, items, onChange) {
  const box = el('fieldset', { class: `choices ${name}` }, el('legend', { text: legend }), message(name));
  const inputs = items.map(({ value, label, extra }) => {
    const input = el('input', { type: 'radio', name, value });
    input.addEventListener('change', () => input.checked && onChange(name, value));
    box.append(el('label', {}, input, ...(extra ? [extra] : []), el('span', { text: label })));
    return input;
  });
  return { box, inputs, set: (v) => inputs.forEach((i) => { i.checked = i.value === String(v); }) };
}

function buildColours(table, box, onChange, param) {
  const strips = [];
  const palettes = radioGroup('palette', 'palette', table.palettes.map((name, i) => {
    const strip = el('canvas', { width: 256, height: 1, class: 'strip', 'aria-hidden': 'true' });
    strips.push(strip);
    return { value: String(i + 1), label: `${i + 1} ${name}`, extra: strip };
  }), onChange);
  const keys = el('p', { class: 'keys', id: 'keys-text' });
  const quality = el('input', { type: 'checkbox', id: 'better-quality', name: 'better-quality' });
  quality.addEventListener('change', () => onChange('better-quality', quality.checked ? '1' : '0'));
  const hue = numberRow(param('hue'), onChange);
  const qp = param('better-quality');
  box.append(hue.row, el('div', { class: 'row check' }, quality,
                         el('label', { for: 'better-quality', text: 'better-quality' }),
                         el('p', { class: 'help', text: qp.meaning || 'blend neighbouring colour-table entries' }),
                         message('better-quality')),
             palettes.box, keys, message('keys'));
  return { hue, quality, palettes, keys, strips };
}

function buildImage(table, box, onChange) {
  const seed = el('input', { type: 'number', id: 'seed', name: 'seed', min: 0, max: table.limits.maxSeed,
                             step: 1, inputmode: 'numeric', 'aria-describedby': 'seed-msg' });
  const newSeed = el('button', { type: 'button', id: 'new-seed', text: 'New seed' });
  seed.addEventListener('change', () => onChange('seed', seed.value));
  newSeed.addEventListener('click', () => {
    const r = crypto.getRandomValues(new Uint32Array(1))[0];
    onChange('seed', String(1 + (r % table.limits.maxSeed)));
  });
  const size = el('input', { type: 'text', id: 'size', name: 'size', list: 'sizes', spellcheck: 'false',
                             autocomplete: 'off', 'aria-describedby': 'size-help size-msg' });
  size.addEventListener('change', () => onChange('size', size.value.trim()));
  const seamless = el('input', { type: 'checkbox', id: 'seamless', name: 'seamless' });
  seamless.addEventListener('change', () => onChange('seamless', seamless.checked ? '' : null));
  const tile = el('p', { class: 'help', id: 'tile-text' });
  box.append(
    el('div', { class: 'row' }, el('label', { for: 'seed', text: 'seed' }), seed, newSeed,
       el('p', { class: 'help', text: `an independent texture of the record, 0 … ${table.limits.maxSeed}` }),
       message('seed')),
    el('div', { class: 'row' }, el('label', { for: 'size', text: 'size' }), size,
       el('datalist', { id: 'sizes' }, ...kSizes.map((s) => el('option', { value: s }))),
       el('p', { class: 'help', id: 'size-help',
                 text: `WIDTHxHEIGHT, at most ${table.limits.maxSide} a side and ${table.limits.maxPixels} pixels` }),
       message('size')),
    el('div', { class: 'row check' }, seamless, el('label', { for: 'seamless', text: 'seamless' }), tile,
       message('seamless')));
  return { seed, size, seamless, tile };
}

// The form's controls; update() shows a record, its messages included.
export function buildControls(table, onChange) {
  const param = (option) => table.params.find((p) => p.option === option);
  const noise = radioGroup('noise', 'noise', table.noise.map((n, i) => ({ value: n, label: `${i} ${n}` })), onChange);
  document.getElementById('noise-box').replaceWith(noise.box);
  noise.box.id = 'noise-box';
  noise.box.append(el('p', { class: 'help', text: param('noise').meaning }));
  const fields = document.getElementById('fields-box');
  const pattern = el('select', { id: 'pattern', name: 'pattern', 'aria-describedby': 'pattern-help pattern-msg' },
                     ...table.patterns.map((n, k) => el('option', { value: n, text: `${k} ${n}` })));
  pattern.addEventListener('change', () => onChange('pattern', pattern.value));
  const pp = param('pattern');
  fields.append(el('div', { class: 'row' }, el('label', { for: 'pattern', text: 'pattern' }), pattern,
                   el('p', { class: 'help', id: 'pattern-help', text: pp.meaning || 'the background pattern' }),
                   message('pattern')));
  const rows = {};
  for (const p of table.params)
    if (!['noise', 'pattern', 'hue', 'better-quality'].includes(p.option)) {
      rows[p.option] = numberRow(p, onChange);
      fields.append(rows[p.option].row);
    }
  const colours = buildColours(table, document.getElementById('colour-box'), onChange, param);
  rows.hue = colours.hue;
  const image = buildImage(table, document.getElementById('image-box'), onChange);
  const preset = document.getElementById('preset');
  for (const name of table.presets) preset.append(el('option', { value: name, text: name }));
  preset.addEventListener('change', () => onChange('preset', preset.value));
  return {
    update(record) { showRecord(table, record, { noise, pattern, rows, colours, image, preset }); },
    strips: colours.strips,
  };
}

function showRecord(table, record, c) {
  const v = record.values;
  c.noise.set(table.noise[v.noise] ?? '');
  if (![...c.pattern.options].some((o) => o.value === table.patterns[v.pattern]))
    c.pattern.append(el('option', { value: String(v.pattern), text: `${v.pattern} none` }));
  c.pattern.value = table.patterns[v.pattern] ?? String(v.pattern);
  for (const [option, row] of Object.entries(c.rows)) row.set(v[option]);
  c.colours.quality.checked = v['better-quality'] !== 0;
  c.colours.palettes.set(record.palette);
  c.colours.keys.textContent = record.palette ? '' :
    `colour keys: ${record.keys.map((k) => `${k[0]}:${k[1]},${k[2]},${k[3]}`).join('/')}`;
  c.image.seed.value = record.seed;
  c.image.size.value = `${record.width}x${record.height}`;
  c.image.seamless.checked = record.seamless;
  c.image.tile.textContent = record.tile.tiles
    ? `a tile of ${record.tile.width} × ${record.tile.height} pixels; seamless keeps the size a whole number of tiles`
    : `does not tile: ${record.tile.why}`;
  c.preset.value = record.preset;
  for (const msg of document.querySelectorAll('#controls .msg')) {
    const option = msg.id.replace(/-msg$/, '');
    if (option === 'preset-file') continue;
    const text = record.messages[option === 'general' ? '' : option] || '';
    msg.textContent = text;
    const input = document.getElementById(option);
    if (input) input.toggleAttribute('aria-invalid', text !== '');
  }
}
