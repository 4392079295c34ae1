// The page: reads a picture in the browser, hands its pixels to the worker, and shows what
// the library makes of them as the options change.

import { zipOf } from './zip.js';

const kDefaultGreys = [0x000000, 0x535353, 0xa6a6a6, 0xf9f9f9];

const $ = (id) => document.getElementById(id);

// --- The worker: one request at a time per kind of answer; each has an id. ---
const worker = new Worker('worker.js', { type: 'module' });
const waiting = new Map();
let nextId = 1;
worker.onmessage = ({ data }) => {
  const settle = waiting.get(data.id);
  waiting.delete(data.id);
  if (data.error) settle.reject(Object.assign(new Error(data.error), { option: data.option }));
  else settle.resolve(data);
};
function call(kind, payload = {}, transfer = []) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, kind, ...payload }, transfer);
  });
}

// --- What the page holds. ---
const state = {
  name: 'picture', // the file's name without its extension
  fileName: 'picture.raw', // the file's name, which export names its array after
  file: null, // the .RAW bytes shown
  preview: null, // {width, height, indexes}
  greys: kDefaultGreys,
  picture: false, // a picture (not a .RAW file) is open
  stale: false, // the options changed since the preview was made
  openedAt: 0,
};

function showError(text) {
  const error = $('error');
  error.textContent = text;
  error.hidden = !text;
}

function setStatus(text) {
  $('status').textContent = text;
}

// Whether the preview on screen is out of date. A download is the preview's bytes, so
// every download is off while it is.
function setStale(stale) {
  state.stale = stale;
  $('result').dataset.stale = String(stale);
  $('preview-caption').textContent = stale ? 'Preview (out of date)' : 'Preview';
  for (const button of $('downloads').querySelectorAll('button')) button.disabled = stale || !state.file;
  for (const id of ['save-zip', 'save-header'])
    $(id).disabled = stale || !batch?.items.some((item) => item.file);
}

// --- A value the library refused, marked at its control. ---
function describe(element, errorId) {
  const ids = [errorId, element.dataset.hintId].filter(Boolean);
  if (ids.length) element.setAttribute('aria-describedby', ids.join(' '));
  else element.removeAttribute('aria-describedby');
}

function clearFieldErrors() {
  for (const element of document.querySelectorAll('[aria-invalid="true"]')) {
    element.removeAttribute('aria-invalid');
    describe(element, '');
  }
  for (const message of document.querySelectorAll('.field-error')) {
    message.hidden = true;
    message.textContent = '';
  }
}

// The controls an option's value comes from: the panel's size is two fields, and of those
// the ones out of their range (both when neither is).
function controlsOf(option) {
  if (option !== 'resize') return [$(option)].filter(Boolean);
  const fields = [$('width'), $('height')];
  const wrong = fields.filter((field) => !field.checkValidity() || field.value.trim() === '');
  return wrong.length ? wrong : fields;
}

// Shows a failure beside the control it is about, else above the preview.
function showFailure(error) {
  clearFieldErrors();
  const controls = controlsOf(error.option || '');
  if (!controls.length) {
    showError(error.message);
    return;
  }
  showError('');
  const message = $(error.option === 'resize' ? 'size-error' : `${error.option}-error`);
  message.textContent = error.message;
  message.hidden = false;
  for (const control of controls) {
    control.setAttribute('aria-invalid', 'true');
    describe(control, message.id);
  }
}

// --- Options, read from the controls by the command line's names. ---
function changed(element) {
  if (element.type === 'checkbox') return element.checked !== element.defaultChecked;
  if (element.tagName === 'SELECT') {
    // The default is the option marked selected in the page, else the first.
    const defaultIndex = Math.max(0, [...element.options].findIndex((o) => o.defaultSelected));
    return element.selectedIndex !== defaultIndex && element.value !== '';
  }
  return element.value.trim() !== element.defaultValue.trim() && element.value.trim() !== '';
}

function options() {
  const out = {};
  const size = $('preset').value;
  if (size !== '') out.resize = `${$('width').value}x${$('height').value}`;
  for (const element of document.querySelectorAll('[data-option]')) {
    if (!changed(element)) continue;
    const name = element.dataset.option;
    out[name] = element.type === 'checkbox' ? element.checked : element.value.trim();
  }
  return out;
}

// The greys the preview shows: the panel's own when given.
function previewGreys() {
  const text = $('panel-greys').value.trim();
  if ((!state.picture && !batch) || !/^[0-9a-f]{6}(,[0-9a-f]{6}){3}$/i.test(text)) return kDefaultGreys;
  return text.split(',').map((hex) => parseInt(hex, 16));
}

// --- Drawing. ---
// The preview's magnification: the chosen one, or the largest whole one that fits the
// column and most of the screen's height (a fraction below 1x when even 1x does not).
function zoomOf({ width, height }) {
  const chosen = $('zoom').value;
  if (chosen !== 'fit') return Number(chosen);
  const room = Math.min(($('views').clientWidth - 2) / width, (window.innerHeight * 0.6) / height);
  return room >= 1 ? Math.floor(room) : Math.max(room, 0.05);
}

function sizePreview() {
  const { preview } = state;
  if (!preview) return;
  const zoom = zoomOf(preview);
  const canvas = $('preview');
  canvas.style.width = `${Math.floor(preview.width * zoom)}px`;
  canvas.style.height = `${Math.floor(preview.height * zoom)}px`;
}

function drawPreview() {
  const canvas = $('preview');
  const { preview } = state;
  $('empty').hidden = true;
  $('result').hidden = false;
  $('batch').hidden = true;
  sizePreview();
  paint(canvas, preview, state.greys);
}

// A file's picture on a canvas of its pixels, in the given greys.
function paint(canvas, preview, greys) {
  canvas.width = preview.width;
  canvas.height = preview.height;
  const image = new ImageData(preview.width, preview.height);
  for (let i = 0; i < preview.indexes.length; i++) {
    const index = preview.indexes[i];
    const colour = index < 4 ? greys[index] : 0xffffff; // where the file draws nothing
    image.data[4 * i] = colour >> 16;
    image.data[4 * i + 1] = (colour >> 8) & 0xff;
    image.data[4 * i + 2] = colour & 0xff;
    image.data[4 * i + 3] = 255;
  }
  canvas.getContext('2d').putImageData(image, 0, 0);
}

// The picture as opened; a .RAW file has none.
function drawOriginal(bitmap) {
  $('original-figure').hidden = !bitmap;
  if (!bitmap) return;
  const canvas = $('original');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
}

// --- Converting: at most one job in the worker; changes meanwhile run once it is done.
// Only the answer to the options on screen is shown: an older one is dropped. ---
let running = false;
let again = false;
let changes = 0; // option changes and pictures opened so far
async function convert() {
  if (!state.picture) return;
  if (running) {
    again = true;
    return;
  }
  running = true;
  const asked = changes;
  setStatus('Converting...');
  try {
    const answer = await call('encode', { options: options(), layout: $('layout').value });
    if (asked === changes) {
      state.file = answer.file;
      state.preview = answer.preview;
      state.greys = previewGreys();
      drawPreview();
      showError('');
      clearFieldErrors();
      setStale(false);
      const { width, height } = answer.preview;
      setStatus(`Preview: ${width} x ${height} pixels, ${answer.file.length} bytes as a .RAW file.`);
      if (state.openedAt) {
        document.body.dataset.firstPreviewMs = String(Math.round(performance.now() - state.openedAt));
        state.openedAt = 0;
      }
    }
  } catch (error) {
    if (asked === changes) {
      showFailure(error);
      setStatus(state.file ? 'The preview is out of date: the marked value cannot be used.'
        : 'The marked value cannot be used.');
    }
  } finally {
    running = false;
  }
  if (again) {
    again = false;
    convert();
  } else if (asked === changes) {
    document.body.dataset.busy = 'false';
  }
}

let timer = 0;
function optionsChanged() {
  if (!state.picture && !batch) return; // a .RAW file is shown as it is
  changes++;
  setStale(true);
  document.body.dataset.busy = 'true';
  clearTimeout(timer);
  timer = setTimeout(batch ? convertMany : convert, 60);
}

// --- Many pictures: each converted with the options, one after another in the worker,
// listed with its preview or its error; the .RAW files saved as one zip, or as one C
// header. ---
let batch = null; // {files: [File], items: [{name, file, preview, error}]}
let batchRunning = false;
let batchAgain = false;

function batchItem({ entry, fileName, file, preview, error }) {
  const item = document.createElement('li');
  if (preview) {
    const canvas = document.createElement('canvas');
    canvas.setAttribute('aria-label', `Preview of ${fileName}`);
    paint(canvas, preview, previewGreys());
    item.append(canvas);
  }
  const text = document.createElement('p');
  text.textContent = file ? `${entry}: ${preview.width} x ${preview.height} pixels, ${file.length} bytes`
    : `${fileName}: `;
  if (error) {
    const message = document.createElement('span');
    message.className = 'item-error';
    message.textContent = error;
    text.append(message);
  }
  item.append(text);
  return item;
}

async function convertMany() {
  if (!batch) return;
  if (batchRunning) {
    batchAgain = true;
    return;
  }
  batchRunning = true;
  const asked = changes;
  const { files } = batch;
  const request = { options: options(), layout: $('layout').value };
  const progress = $('batch-progress');
  progress.max = files.length;
  progress.value = 0;
  $('batch-list').replaceChildren();
  const items = [];
  const taken = new Set(); // the .RAW files' names in the zip: one met again gets -2, -3, ...
  let refused = null; // a value the library refuses fails every picture alike
  for (const [i, picture] of files.entries()) {
    if (asked !== changes || refused) break;
    setStatus(`Converting ${i + 1} of ${files.length}: ${picture.name}...`);
    const item = { name: baseName(picture.name), fileName: picture.name };
    try {
      if (/\.raw$/i.test(picture.name)) throw new Error('a .RAW file already: open it on its own to see it.');
      const { width, height, data } = await readPicture(picture);
      const answer = await call('convert', { image: { width, height, data }, ...request }, [data.buffer]);
      Object.assign(item, { file: answer.file, preview: answer.preview, entry: `${item.name}.RAW` });
      for (let n = 2; taken.has(item.entry.toLowerCase()); n++) item.entry = `${item.name}-${n}.RAW`;
      taken.add(item.entry.toLowerCase());
    } catch (error) {
      if (error.option) refused = error;
      item.error = error.message;
    }
    items.push(item);
    $('batch-list').append(batchItem(item));
    progress.value = i + 1;
  }
  batchRunning = false;
  if (asked === changes) {
    if (refused) {
      showFailure(refused);
      setStatus('The marked value cannot be used.');
    } else {
      clearFieldErrors();
      batch.items = items;
      setStale(false);
      const made = items.filter((item) => item.file).length;
      setStatus(`${made} of ${files.length} pictures converted.`);
    }
  }
  if (batchAgain) {
    batchAgain = false;
    convertMany();
  } else if (asked === changes) {
    document.body.dataset.busy = 'false';
  }
}

function openMany(files) {
  changes++;
  batch = { files, items: [] };
  state.picture = false;
  state.file = null;
  $('empty').hidden = $('result').hidden = true;
  $('batch').hidden = false;
  return convertMany();
}

$('save-zip').onclick = () => {
  const files = batch.items.filter((i) => i.file).map((i) => ({ name: i.entry, bytes: i.file }));
  try {
    save(zipOf(files), 'pallarizer.zip');
  } catch (error) {
    showError(error.message);
  }
};

// One header of every picture, each its own array named from its .RAW file's name, in the
// export panel's layout (its container is the header's).
$('save-header').onclick = async () => {
  const made = batch.items.filter((i) => i.file);
  const layout = exportPairs().filter(([name]) => name !== 'to');
  try {
    const { text } = await call('headerOfAll', {
      files: made.map((i) => i.file), fileNames: made.map((i) => i.entry),
      options: [...layout, ['to', 'c']], headerName: 'pallarizer.h',
    });
    save(new Blob([text], { type: 'text/x-c' }), 'pallarizer.h');
  } catch (error) {
    showError(error.message);
  }
};

// --- Opening files. ---
function baseName(fileName) {
  return fileName.replace(/\.[^.]*$/, '') || 'picture';
}

// info --json of a .RAW file as a few rows; the whole of it below them.
function showInfo(info) {
  const rows = [['Size', `${info.width} x ${info.height} pixels, ${info.fileSize} bytes`]];
  if (info.layout) rows.push(['Layout', info.layout]);
  const verdict = info.clean ? 'clean' : info.looksLikeVisualRaw ? 'not clean' : 'not a Visual RAW file';
  rows.push(['Verdict', verdict]);
  const found = [...(info.notes || [])];
  if (info.missingPixels) found.push(`${info.missingPixels} pixels missing`);
  if (info.surplusBytes) found.push(`${info.surplusBytes} bytes beyond the picture`);
  if (info.looksLikeVisualRaw && !info.sameAsSaveRaw) found.push('not what Save RAW writes for its picture');
  rows.push(['Found', found.length ? found.join('; ') : 'nothing amiss']);
  $('info-table').tBodies[0].replaceChildren(...rows.map(([name, value]) => {
    const row = document.createElement('tr');
    const head = document.createElement('th');
    head.scope = 'row';
    head.textContent = name;
    const cell = document.createElement('td');
    cell.textContent = value;
    row.append(head, cell);
    return row;
  }));
  $('info').textContent = JSON.stringify(info, null, 2);
  $('info-table').hidden = $('info-details').hidden = false;
}

async function openRaw(file, name) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const answer = await call('raw', { file: bytes }, [bytes.buffer]);
  changes++; // an answer to the options of a picture before is not this file's
  batch = null;
  state.name = name;
  state.fileName = file.name || 'pasted';
  state.picture = false;
  state.file = answer.file;
  state.preview = answer.preview;
  state.greys = kDefaultGreys;
  drawOriginal(null);
  drawPreview();
  clearFieldErrors();
  showInfo(answer.info);
  setStale(false);
  setStatus(`${file.name}: ${answer.preview.width} x ${answer.preview.height} pixels.`);
  document.body.dataset.busy = 'false';
}

// A picture's RGBA pixels as the browser reads them, and its bitmap if keep is set (the
// caller closes it).
async function readPicture(file, keep = false) {
  let bitmap;
  try {
    // Upright as the camera meant it, and the file's own values, untouched.
    bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image',
      premultiplyAlpha: 'none',
      colorSpaceConversion: 'none',
    });
  } catch {
    throw new Error(`This browser cannot read ${file.name || 'the pasted data'} as a picture.`);
  }
  const { width, height } = bitmap;
  const { maxPixels } = await library; // the library refuses larger pictures
  if (width * height > maxPixels) {
    bitmap.close();
    throw new Error(`${file.name || 'The picture'} is ${width} x ${height} pixels: more than ` +
      `the ${maxPixels.toLocaleString('en-US')} (2^${Math.log2(maxPixels)}) pixels a picture may have.`);
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const data = context.getImageData(0, 0, width, height).data;
  if (!keep) bitmap.close();
  return { width, height, data, bitmap: keep ? bitmap : null };
}

async function openPicture(file, name) {
  const { width, height, data, bitmap } = await readPicture(file, true);
  drawOriginal(bitmap);
  bitmap.close();
  await call('picture', { image: { width, height, data } }, [data.buffer]);
  changes++;
  state.name = name;
  state.fileName = file.name || 'pasted';
  state.picture = true;
  batch = null;
  $('empty').hidden = $('batch').hidden = true;
  $('info-table').hidden = $('info-details').hidden = true;
  await convert();
}

// Until a file is open the downloads are off; a file that cannot be opened leaves the one
// before as it was.
async function open(files) {
  if (files.length > 1) {
    showError('');
    document.body.dataset.busy = 'true';
    setStale(true);
    return openMany([...files]);
  }
  const file = files[0];
  if (!file) return;
  showError('');
  setStatus(`Opening ${file.name || 'the pasted picture'}...`);
  state.openedAt = performance.now();
  document.body.dataset.busy = 'true';
  const wasStale = state.stale;
  setStale(true);
  try {
    const name = baseName(file.name || 'pasted');
    if (/\.raw$/i.test(file.name)) await openRaw(file, name);
    else await openPicture(file, name);
  } catch (error) {
    showError(error.message);
    setStale(wasStale);
    setStatus('Open another picture.');
    document.body.dataset.busy = 'false';
  }
}

// --- Saving. ---
function save(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

$('save-raw').onclick = () => save(new Blob([state.file]), `${state.name}.RAW`);
$('save-c').onclick = async () => {
  try {
    const { name, text } = await call('header', { file: state.file, baseName: state.name });
    save(new Blob([text], { type: 'text/x-c' }), `${name}.h`);
  } catch (error) {
    showError(error.message);
  }
};
$('save-png').onclick = () =>
  $('preview').toBlob((blob) => save(blob, `${state.name}-preview.png`), 'image/png');

// --- Export: the options of export's part of the table, as [name, text] pairs. ---
let presets = [];

function exportPairs() {
  const pairs = [];
  for (const element of document.querySelectorAll('[data-export-option]')) {
    if (!changed(element)) continue;
    const value = element.type === 'checkbox' ? 'true' : element.value.trim();
    pairs.push([element.dataset.exportOption, value]);
  }
  return pairs;
}

// The container the options choose, given or the preset's; the download's extension.
function containerOf(pairs) {
  const given = pairs.find(([name]) => name === 'to');
  if (given) return given[1];
  const preset = presets.find((p) => p.name === pairs.find(([name]) => name === 'preset')?.[1]);
  return preset?.options.match(/--to (\S+)/)?.[1] ?? 'bin';
}

const kExtensions = { c: 'h', micropython: 'py', 'lvgl8-c': 'c', 'lvgl9-c': 'c', xbm: 'xbm',
  png: 'png', 'png-palette': 'png' };

async function saveExport(name, payload) {
  const pairs = exportPairs();
  try {
    const answer = await call('export', { pairs, ...payload });
    showError(answer.warning ? `Warning: ${answer.warning}` : '');
    save(new Blob([answer.file]), `${name}.${kExtensions[containerOf(pairs)] ?? 'bin'}`);
  } catch (error) {
    showError(error.message);
  }
}

$('save-export').onclick = () => saveExport(state.name, { file: state.file, fileName: state.fileName });
// The pattern at the panel's size, as test-pattern WxH test-pattern.raw then export.
$('save-pattern').onclick = () => saveExport('test-pattern', {
  fileName: 'test-pattern.raw',
  pattern: { width: Number($('width').value), height: Number($('height').value) },
});

function showPreset() {
  const preset = presets.find((p) => p.name === $('export-preset').value);
  $('export-preset-help').textContent = preset
    ? `${preset.library}: ${preset.format}. Firmware draws it with ${preset.draw}`
    : 'Choose a preset, or a container (To) and the layout.';
}

// --- Wiring. ---
$('file').onchange = () => open($('file').files);
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  open(event.dataTransfer.files);
});
document.addEventListener('paste', (event) => {
  const item = [...event.clipboardData.items].find((i) => i.kind === 'file');
  if (item) open([item.getAsFile()]);
});

$('preset').onchange = () => {
  const [width, height] = $('preset').value.split('x');
  if (width && height) {
    $('width').value = width;
    $('height').value = height;
  }
  optionsChanged();
};
for (const id of ['width', 'height']) {
  $(id).oninput = () => {
    $('preset').value = 'custom';
    optionsChanged();
  };
}
$('zoom').onchange = sizePreview;
new ResizeObserver(sizePreview).observe($('views'));

// --- The controls of the library's options, made from its option table. ---

// 'auto-levels' as 'Auto levels'.
function labelOf(name) {
  const words = name.replace(/-/g, ' ');
  return words[0].toUpperCase() + words.slice(1);
}

// A step for a number's field: a round one, some twenty to its range.
function stepOf({ min, max }) {
  return String(10 ** Math.floor(Math.log10((max - min) / 20)));
}

function optionsOf(names, defaultValue) {
  return names.map((name) => new Option(name, name, name === defaultValue, name === defaultValue));
}

function selectOf(names, defaultValue) {
  const select = document.createElement('select');
  select.append(...optionsOf(names, defaultValue));
  return select;
}

// A control for an option, by its kind: a checkbox, a list of choices (a whole turn's too),
// a number within its range, a colour, or text for sizes and lists.
function controlOf(option) {
  const { kind, defaultValue } = option;
  if (kind === 'choice') return selectOf(option.choices, defaultValue);
  if (kind === 'number' && option.step > 0) {
    const steps = [];
    for (let v = option.min; v <= option.max; v += option.step) steps.push(String(v));
    return selectOf(steps, defaultValue);
  }
  const input = document.createElement('input');
  if (kind === 'flag') {
    input.type = 'checkbox';
    input.defaultChecked = defaultValue === 'true';
    return input;
  }
  if (kind === 'number' && !(option.secondMax > option.secondMin)) {
    Object.assign(input, { type: 'number', min: option.min, max: option.max, step: stepOf(option) });
  } else if (kind === 'color') {
    input.type = 'color';
  } else {
    input.type = 'text';
    input.placeholder = option.valueName;
  }
  input.defaultValue = kind === 'color' ? `#${defaultValue.toLowerCase()}` : defaultValue;
  return input;
}

// A control for the option; export's are named export-NAME, apart from encode's.
function addControl(fieldset, option, prefix = '') {
  const element = controlOf(option);
  element.id = prefix + option.name;
  if (prefix) element.dataset.exportOption = option.name;
  else element.dataset.option = option.name;
  // A choice without a default (export's preset and container) starts unset.
  if (element.tagName === 'SELECT' && option.kind === 'choice' && option.defaultValue === '')
    element.prepend(new Option('', '', true, true));
  const label = document.createElement('label');
  if (element.type === 'checkbox') {
    label.className = 'check';
    label.append(element, ` ${labelOf(option.name)}`);
    fieldset.append(label);
  } else {
    label.htmlFor = element.id;
    label.textContent = labelOf(option.name);
    fieldset.append(label, element);
  }
  // Where a refused value's message goes: right by the control, above its hint.
  const error = document.createElement('p');
  error.className = 'field-error';
  error.id = `${element.id}-error`;
  error.hidden = true;
  const hint = document.createElement('p');
  hint.className = 'hint';
  hint.id = element.dataset.hintId = `${element.id}-hint`;
  hint.dataset.hint = element.id;
  hint.textContent = option.help; // the library's own help
  describe(element, '');
  fieldset.append(error, hint);
}

// What the library is: its options, its version and its limit.
const library = call('infos');
call('presets').then((answer) => {
  presets = answer.presets;
  if ($('export-preset')) showPreset();
});
library.then(({ infos }) => {
  for (const option of infos) {
    if (option.command !== 'reduce') continue;
    if (option.kind === 'size') {
      // The panel's size is the preset's, or the width and height fields'.
      for (const id of ['width', 'height']) Object.assign($(id), { min: option.min, max: option.max });
      continue;
    }
    addControl($('reduce-options'), option);
  }
  for (const option of infos)
    if (option.command === 'export' && option.name !== 'list-presets')
      addControl($('export-options'), option, 'export-');
  $('export-preset').addEventListener('change', showPreset);
  $('save-pattern').disabled = false;
  const layout = infos.find((o) => o.command === 'encode' && o.name === 'layout');
  $('layout').replaceChildren(...optionsOf(layout.choices, layout.defaultValue));
  for (const element of document.querySelectorAll('[data-option], #layout')) {
    element.addEventListener('input', optionsChanged);
    element.addEventListener('change', optionsChanged);
  }
  document.body.dataset.ready = 'true';
});
