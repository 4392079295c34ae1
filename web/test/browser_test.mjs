// Drives the page in Debian's Chromium, headless: opens generated pictures through the
// file chooser, sets options, and checks the downloads against pallarizer-cli with the
// same options on the same pictures. Fails on any request that is not to the page's own
// local server.
//
//   node browser_test.mjs SITE_FOLDER PALLARIZER_CLI WORK_FOLDER
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [site, cli, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads, { recursive: true });

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures++;
    console.error(`FAIL: ${what}`);
  }
}

// --- Pictures: 8-bit RGB PNGs without colour chunks, which the browser reads exactly. ---
function png(width, height, pixel) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(zlib.crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits
  header[9] = 2; // RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows[at] = r;
      rows[at + 1] = g;
      rows[at + 2] = b;
    }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Smooth gradients with a little deterministic noise: a photograph's kind of content.
function photo(width, height) {
  let seed = 12345;
  const noise = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 24) % 24;
  return png(width, height, (x, y) => [
    Math.min(255, Math.round((255 * x) / width) + noise()),
    Math.min(255, Math.round((255 * y) / height) + noise()),
    Math.min(255, Math.round((255 * (x + y)) / (width + height)) + noise()),
  ]);
}

function write(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

const pictures = {
  photo: write('photo.png', photo(157, 93)),
  large: write('large-photo.png', photo(1024, 1024)),
  huge: write('huge-photo.png', photo(2048, 2048)),
  broken: write('broken.png', Buffer.from('this is no picture at all')),
  // One pixel a side over the library's cap of 2^26 pixels; white, so it stays small.
  overCap: write('over-cap.png', png(8193, 8192, () => [255, 255, 255])),
};

// The CLI, run in the work folder (a file's name there is all its comments name).
function run(...args) {
  return execFileSync(cli, args, { cwd: work, env: { ...process.env, HOME: work, TMPDIR: work } });
}

// --- The page's own server: only the site folder, on a port of its own. ---
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = path.join(site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(path.resolve(site) + path.sep) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: path.join(work, 'profile'),
  args: [
    '--no-sandbox', // the tests run as root
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ],
});

let exitCode = 1;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  const outside = [];
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin + '/') && !/^(blob|data):/.test(url)) outside.push(url);
  });
  const missing = [];
  page.on('response', (response) => {
    if (response.status() >= 400) missing.push(`${response.status()} ${response.url()}`);
  });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true', { timeout: 20000 });

  // Visible canvases without a pixel: the empty page drew them as dots.
  const emptyCanvases = () => page.$$eval('canvas', (canvases) =>
    canvases.filter((c) => c.checkVisibility() && (c.width === 0 || c.height === 0)).map((c) => c.id));
  // The empty page says what to do, draws no empty canvas, and has its icon.
  const empty = await page.evaluate(async () => {
    const icon = document.querySelector('link[rel~="icon"]');
    const help = document.getElementById('empty');
    return { text: help?.checkVisibility() ? help.textContent : '',
      icon: icon ? (await fetch(icon.href)).ok : false };
  });
  check(/choose/i.test(empty.text) && /drop/.test(empty.text) && /paste/.test(empty.text) && /\.RAW/.test(empty.text),
    `the empty page does not say what to do: "${empty.text}"`);
  check((await emptyCanvases()).length === 0, `the empty page draws empty canvases: ${await emptyCanvases()}`);
  check(empty.icon, 'the page has no icon');
  await page.screenshot({ path: path.join(work, 'empty.png') });

  // Every control has a name a screen reader reads.
  const unnamed = await page.$$eval('input, select, button', (elements) =>
    elements.filter((e) => !(e.labels?.length || e.textContent.trim() || e.ariaLabel)).map((e) => e.id));
  check(unnamed.length === 0, `controls without a label: ${unnamed.join(', ')}`);

  // Every option of the library's table is a control of the page, with the table's
  // choices, range, default and help; and each help is the one encode --help shows, so the
  // page read the table the C API gives.
  const shown = await page.evaluate(async () => {
    const { load } = await import('./pallarizer.js');
    const table = (await load()).optionInfos();
    const controls = {};
    for (const element of document.querySelectorAll('input, select')) {
      controls[element.id] = {
        type: element.type, min: element.min, max: element.max, labelled: element.labels.length > 0,
        options: element.tagName === 'SELECT' ? [...element.options].map((o) => o.value) : [],
        value: element.type === 'checkbox' ? String(element.checked) : element.value,
        hint: document.querySelector(`[data-hint="${element.id}"]`)?.textContent,
      };
    }
    return { table, controls };
  });
  const help = run('encode', '--help').toString().replace(/\s+/g, ' ');
  const reduceOptions = shown.table.filter((o) => o.command === 'reduce');
  // Each option's help says what it goes with: --reduce, or the option it needs.
  const needs = [...new Set(reduceOptions.map((o) => o.needs || 'reduce'))].join('|');
  check(reduceOptions.length === (help.match(new RegExp(` with --(${needs}): `, 'g')) || []).length,
    `the page's table has ${reduceOptions.length} reduce options, encode --help another number`);
  for (const option of reduceOptions) {
    const what = `--${option.name}`;
    check(help.includes(`${what} ${option.valueName}`.trim()) && help.includes(option.help),
      `${what}: the page's table is not encode --help's`);
    if (option.kind === 'size') {
      for (const id of ['width', 'height'])
        check(shown.controls[id]?.max === String(option.max), `${what}: #${id} does not go up to ${option.max}`);
      continue;
    }
    const control = shown.controls[option.name];
    if (!control) {
      check(false, `${what}: the page has no control`);
      continue;
    }
    check(control.labelled && control.hint === option.help, `${what}: no label, or a hint other than its help`);
    const defaultShown = option.kind === 'color' ? `#${option.defaultValue.toLowerCase()}` : option.defaultValue;
    check(control.value === defaultShown, `${what}: shows ${control.value}, not its default ${defaultShown}`);
    if (option.kind === 'choice')
      check(control.options.join('|') === option.choices.join('|'), `${what}: offers ${control.options.join(', ')}`);
    if (option.kind === 'number' && control.type === 'number')
      check(control.min === String(option.min) && control.max === String(option.max),
        `${what}: ranges over ${control.min}..${control.max}, not ${option.min}..${option.max}`);
  }
  const layout = shown.table.find((o) => o.command === 'encode' && o.name === 'layout');
  check(shown.controls.layout?.options.join('|') === layout.choices.join('|'), 'the layouts are not the table\'s');

  const idle = () => page.waitForFunction(() => document.body.dataset.busy === 'false', { timeout: 30000 });
  async function open(file) {
    await page.evaluate(() => { document.body.dataset.busy = 'true'; });
    const chooser = await page.$('#file');
    await chooser.uploadFile(file);
    await idle();
  }
  async function setControl(id, value) {
    await page.$eval(`#${id}`, (element, v) => {
      if (element.type === 'checkbox') element.checked = v;
      else element.value = v;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
    }, value);
    await idle();
  }
  async function download(button, name) {
    const file = path.join(downloads, name);
    fs.rmSync(file, { force: true });
    await page.click(`#${button}`);
    // Done when the file is there, no partial download is left, and its size holds.
    const partial = () => fs.readdirSync(downloads).some((f) => f.endsWith('.crdownload'));
    let size = -1;
    for (let i = 0; i < 200; i++) {
      await new Promise((r) => setTimeout(r, 50));
      if (!fs.existsSync(file) || partial()) continue;
      const now = fs.statSync(file).size;
      if (now > 0 && now === size) return fs.readFileSync(file);
      size = now;
    }
    return null;
  }
  const error = () => page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
  // Whether the preview on the page is the .RAW file as decode reads it.
  async function previewIs(raw) {
    fs.rmSync(path.join(work, 'expected.pgm'), { force: true });
    run('decode', raw, path.join(work, 'expected.pgm'));
    const pgm = fs.readFileSync(path.join(work, 'expected.pgm'));
    const [, width, height] = pgm.toString('latin1', 0, 40).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
    const greys = pgm.subarray(pgm.length - width * height);
    const shown = await page.$eval('#preview', (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return { width: canvas.width, height: canvas.height, reds: Array.from(data.filter((_, i) => i % 4 === 0)) };
    });
    return shown.width === Number(width) && shown.height === Number(height) &&
      Buffer.compare(Buffer.from(shown.reds), greys) === 0;
  }
  const reload = async () => {
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
  };
  // Where an element is on screen, and what the downloads are.
  const rect = (selector) => page.$eval(selector, (e) => {
    const { top, bottom, left, right, width } = e.getBoundingClientRect();
    return { top, bottom, left, right, width };
  });
  const inView = (r, viewport) => r.top >= 0 && r.left >= 0 && r.bottom <= viewport.height && r.right <= viewport.width;
  const downloadButtons = () => page.$$eval('#downloads button', (buttons) =>
    buttons.map((b) => ({ id: b.id, disabled: b.disabled, ...JSON.parse(JSON.stringify(b.getBoundingClientRect())) })));


  // A table: controls set on the page, and the same options for the command line.
  const cases = [
    { name: 'defaults', controls: {}, args: ['--resize', '400x300'] },
    {
      name: 'own size, atkinson, packed',
      controls: { preset: '', dither: 'atkinson', layout: 'packed' },
      args: ['--dither', 'atkinson', '--layout', 'packed'],
    },
    {
      name: 'a sideways panel',
      controls: { preset: '296x128', fit: 'cover', rotate: '90', flip: 'h', invert: true, gamma: '1.3' },
      args: ['--resize', '296x128', '--fit', 'cover', '--rotate', '90', '--flip', 'h', '--invert', '--gamma', '1.3'],
    },
    {
      name: 'icons and tone',
      controls: { preset: '128x64', filter: 'nearest', dither: 'bayer:4', contrast: '0.2', 'keep-solid': true, serpentine: false },
      args: ['--resize', '128x64', '--filter', 'nearest', '--dither', 'bayer:4', '--contrast', '0.2', '--keep-solid', '--no-serpentine'],
    },
  ];
  await open(pictures.photo);
  for (const c of cases) {
    // Back to the defaults, then this case's controls.
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    await open(pictures.photo);
    for (const [id, value] of Object.entries(c.controls)) await setControl(id, value);
    check((await error()) === '', `${c.name}: the page shows an error: ${await error()}`);
    const raw = await download('save-raw', 'photo.RAW');
    const expected = path.join(work, 'expected.raw');
    fs.rmSync(expected, { force: true });
    run('encode', pictures.photo, expected, '--reduce', ...c.args);
    check(raw && Buffer.compare(raw, fs.readFileSync(expected)) === 0,
      `${c.name}: the downloaded .RAW differs from pallarizer-cli encode --reduce ${c.args.join(' ')}`);

    // The preview is the file as decode reads it.
    check(await previewIs(expected), `${c.name}: the preview differs from decode`);
  }

  // The C header of the last file, as export-c writes it for a file of that name.
  const header = await download('save-c', 'photo.h');
  const named = path.join(work, 'photo.RAW');
  fs.copyFileSync(path.join(work, 'expected.raw'), named);
  check(header && header.equals(run('export-c', 'photo.RAW', '--name', 'photo')), 'the C header differs from export-c');
  const previewPng = await download('save-png', 'photo-preview.png');
  check(previewPng && previewPng.subarray(1, 4).toString() === 'PNG', 'no preview PNG was saved');

  // A picture named like a keyword or a reserved name: its header's array is named as
  // export-c names a file of that name, and the header is export-c's.
  for (const [file, array] of [['default.png', 'raw_default'], ['int.png', 'raw_int'],
    ['register.png', 'raw_register'], ['2x.png', 'raw_2x']]) {
    await open(write(file, photo(8, 4)));
    const stem = file.replace(/\.png$/, '');
    const raw = await download('save-raw', `${stem}.RAW`);
    if (raw) fs.writeFileSync(path.join(work, `${stem}.RAW`), raw);
    const own = await download('save-c', `${array}.h`);
    check(raw && own && own.equals(run('export-c', `${stem}.RAW`, '--name', array)),
      `the C header of ${file} is not export-c's with the array ${array}`);
  }
  // The library refuses a name as the CLI does, in its words.
  const refusal = await page.evaluate(async (bytes) => {
    const { load } = await import('/pallarizer.js');
    try {
      (await load()).exportC(Uint8Array.from(bytes), { name: 'int' });
      return 'taken';
    } catch (e) {
      return e.message;
    }
  }, [...fs.readFileSync(named)]);
  let cliRefusal = '';
  try {
    run('export-c', named, '--name', 'int');
  } catch (e) {
    cliRefusal = e.stderr.toString().split('\n')[0].replace('pallarizer-cli: --', '');
  }
  check(cliRefusal !== '' && refusal === cliRefusal, `the name int: page "${refusal}", CLI "${cliRefusal}"`);

  // Failures carry the library's status numbers: the library's own, and the page's.
  const statuses = await page.evaluate(async () => {
    const { load } = await import('/pallarizer.js');
    const pz = await load();
    const failure = (call) => {
      try {
        call();
        return 'taken';
      } catch (e) {
        return `${e.status} ${e.message}`;
      }
    };
    return [failure(() => pz.decode(Uint8Array.of(1, 0))),
      failure(() => pz.encode({ width: 1, height: 1, data: new Uint8Array(4) }, { layout: 'zigzag' })),
      pz.statusText(pz.status.NO_WORKING_MEMORY)];
  });
  check(JSON.stringify(statuses) === JSON.stringify(['2 The file is too short to be a Visual RAW file.',
    '13 invalid layout zigzag', 'Out of memory']), `the page's statuses: ${JSON.stringify(statuses)}`);

  // Export's options are controls too (export-NAME), with the table's choices; a table of
  // presets and layouts downloads what pallarizer-cli export writes of the same picture in
  // one step, and the test pattern at the panel's size what test-pattern then export writes.
  for (const option of shown.table.filter((o) => o.command === 'export' && o.name !== 'list-presets')) {
    const control = shown.controls[`export-${option.name}`];
    check(control && control.labelled && control.hint === option.help,
      `export --${option.name}: no control, label or help on the page`);
    if (control && option.kind === 'choice')
      check(control.options.filter((v) => v !== '').join('|') === option.choices.join('|'),
        `export --${option.name}: offers ${control.options.join(', ')}`);
  }
  const exports = [
    { controls: { 'export-preset': 'framebuf-gs2' }, file: 'photo.py' },
    // The command line's one --panel-greys is both the dither's aim and the palette's
    // colours: on the page, the conversion's and the export's.
    {
      controls: { 'panel-greys': '101010,505050,a0a0a0,f0f0f0', 'export-preset': 'lvgl9-i2',
        'export-panel-greys': '101010,505050,a0a0a0,f0f0f0' },
      file: 'photo.c',
    },
    { controls: { 'export-preset': 'gxepd2-4g-pixmap' }, file: 'photo.h' },
    { controls: { 'export-preset': 'xbm' }, file: 'photo.xbm' },
    { controls: { 'export-preset': 'framebuf-mono-hlsb', 'export-codes': '0,1,1,1' }, file: 'photo.py' },
    { controls: { 'export-preset': 'lvgl8-i2', 'export-to': 'lvgl8-bin' }, file: 'photo.bin' },
    {
      controls: { 'export-to': 'c', 'export-pack': 'planes', 'export-pixel-order': 'lsb-first',
        'export-scan': 'columns', 'export-invert': true, 'export-attribute': 'PROGMEM' },
      file: 'photo.h',
    },
  ];
  for (const e of exports) {
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    await open(pictures.photo);
    const args = [];
    for (const [id, value] of Object.entries(e.controls)) {
      await setControl(id, value);
      const name = `--${id.replace(/^export-/, '')}`;
      if (!args.includes(name)) args.push(name, ...(value === true ? [] : [value]));
    }
    const got = await download('save-export', e.file);
    const want = run('export', 'photo.png', '--reduce', '--resize', '400x300', ...args);
    check(got && got.equals(want), `export ${args.join(' ')}: the page's download is not the CLI's`);
    if (e === exports[0]) {
      const pattern = await download('save-pattern', 'test-pattern.py');
      run('test-pattern', '400x300', 'test-pattern.raw');
      check(pattern && pattern.equals(run('export', 'test-pattern.raw', ...args)),
        `the test pattern exported with ${args.join(' ')} is not test-pattern then export`);
    }
  }

  // A picture dropped on the page or pasted gives the file the chooser gives.
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await open(pictures.photo);
  const chosen = await download('save-raw', 'photo.RAW');
  const photoBase64 = fs.readFileSync(pictures.photo).toString('base64');
  for (const how of ['drop', 'paste']) {
    await page.evaluate((kind, base64) => {
      document.body.dataset.busy = 'true';
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'photo.png', { type: 'image/png' }));
      const event = kind === 'drop'
        ? new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true })
        : new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
      document.dispatchEvent(event);
    }, how, photoBase64);
    await idle();
    const got = await download('save-raw', 'photo.RAW');
    check(chosen && got && got.equals(chosen), `a picture given by ${how} differs from one chosen`);
  }

  // At 200% zoom (half the width in CSS pixels) the page needs no sideways scrolling.
  await page.setViewport({ width: 640, height: 1000 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  check(overflow <= 0, `at 200% zoom the page is ${overflow} pixels too wide`);
  await page.setViewport({ width: 1280, height: 1000 });

  // A .RAW file opened on the page shows its info.
  await open(named);
  const info = JSON.parse(await page.$eval('#info', (e) => e.textContent));
  const cliInfo = JSON.parse(run('info', '--json', named).toString());
  for (const [key, value] of Object.entries(info))
    check(JSON.stringify(cliInfo[key]) === JSON.stringify(value), `info's ${key}: page ${JSON.stringify(value)}, CLI ${JSON.stringify(cliInfo[key])}`);
  check(Object.keys(info).length > 3, 'the page shows no info of the .RAW file');

  // And as a small table: size, layout, verdict and what the judgement found, for a clean
  // file and for one with bytes beyond its picture.
  const longer = write('photo-longer.RAW', Buffer.concat([fs.readFileSync(named), Buffer.from([1, 2, 3])]));
  // (Copies: the chooser gives no change for the file it holds.)
  const clean = write('photo-clean.RAW', fs.readFileSync(named));
  for (const file of [clean, longer]) {
    await open(file);
    const rows = await page.$$eval('#info-table tr', (trs) =>
      Object.fromEntries(trs.map((tr) => [tr.cells[0].textContent, tr.cells[1].textContent])));
    const json = JSON.parse(run('info', '--json', file).toString());
    const name = path.basename(file);
    check(rows.Size?.startsWith(`${json.width} x ${json.height} pixels`), `${name}: the table's size is ${rows.Size}`);
    check(rows.Layout === json.layout, `${name}: the table's layout is ${rows.Layout}, not ${json.layout}`);
    check(rows.Verdict === (json.clean ? 'clean' : 'not clean'), `${name}: the table's verdict is ${rows.Verdict}`);
    check(json.notes.every((note) => rows.Found?.includes(note)) && (json.clean === (rows.Found === 'nothing amiss')),
      `${name}: the table found "${rows.Found}", info: ${JSON.stringify(json.notes)}`);
    check((await emptyCanvases()).length === 0, `${name}: empty canvases are drawn: ${await emptyCanvases()}`);
  }
  await page.screenshot({ path: path.join(work, 'raw-info.png') });

  // A broken file: an error in plain words, and the page still works.
  await open(pictures.broken);
  check(/cannot read broken\.png/.test(await error()), `a broken file shows: "${await error()}"`);
  await open(pictures.overCap);
  // The cap is the library's (pz_max_pixels), the words the page's.
  check((await error()) === 'over-cap.png is 8193 x 8192 pixels: more than the 67,108,864 (2^26) ' +
    'pixels a picture may have.',
    `a picture over the pixel cap shows: "${await error()}"`);
  await open(pictures.photo);
  check((await error()) === '', 'after a broken file, a good picture still shows an error');
  const afterBroken = await download('save-raw', 'photo.RAW');
  check(afterBroken && afterBroken.length > 8, 'after a broken file, nothing could be saved');

  // A value the library refuses: every download is off, the library's words stand right by
  // the control being edited (in view), and the control says so to a screen reader. A valid
  // value brings the downloads back, with the bytes of the new preview.
  const wide = { width: 1280, height: 800 };
  await page.setViewport(wide);
  const refusals = [
    { id: 'gamma', bad: '20', args: ['--gamma', '20'], good: '1.3', goodArgs: ['--resize', '400x300', '--gamma', '1.3'] },
    { id: 'width', bad: '0', args: ['--resize', '0x300'], good: '200', goodArgs: ['--resize', '200x300'] },
    // (The preview shows the panel's own greys: not decode's.)
    { id: 'panel-greys', bad: 'grey', args: ['--panel-greys', 'grey'], good: '101010,555555,aaaaaa,eeeeee',
      goodArgs: ['--resize', '400x300', '--panel-greys', '101010,555555,aaaaaa,eeeeee'], ownGreys: true },
  ];
  for (const r of refusals) {
    await reload();
    await open(pictures.photo);
    const before = await download('save-raw', 'photo.RAW');
    await page.$eval(`#${r.id}`, (e) => e.scrollIntoView({ block: 'center' }));
    await setControl(r.id, r.bad);
    let cliText = '';
    try {
      run('encode', pictures.photo, path.join(work, 'refused.raw'), '--reduce', ...r.args);
    } catch (e) {
      cliText = e.stderr.toString().split('\n')[0].replace('pallarizer-cli: ', '');
    }
    const marked = await page.$eval(`#${r.id}`, (control) => {
      const ids = (control.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
      const message = ids.map((id) => document.getElementById(id)).find((e) => e?.classList.contains('field-error'));
      const box = (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect()));
      return { invalid: control.getAttribute('aria-invalid'), text: message?.checkVisibility() ? message.textContent : '',
        control: box(control), message: message ? box(message) : null,
        stale: document.getElementById('result')?.dataset.stale };
    });
    const what = `${r.id} ${r.bad}`;
    check(marked.invalid === 'true', `${what}: the control is not marked aria-invalid`);
    check(marked.text !== '' && cliText.endsWith(marked.text),
      `${what}: the message by the control is "${marked.text}", the CLI says "${cliText}"`);
    check(marked.message && inView(marked.message, wide) && marked.message.top - marked.control.bottom < 60,
      `${what}: the message is not in view beside its control: ${JSON.stringify(marked)}`);
    const off = await downloadButtons();
    check(off.every((b) => b.disabled) && marked.stale === 'true',
      `${what}: a download is still offered: ${off.filter((b) => !b.disabled).map((b) => b.id)}`);
    await page.screenshot({ path: path.join(work, `refused-${r.id}.png`) });

    await setControl(r.id, r.good);
    const after = await page.$eval(`#${r.id}`, (control) => ({
      invalid: control.getAttribute('aria-invalid'),
      messages: [...document.querySelectorAll('.field-error')].filter((e) => e.checkVisibility()).length,
    }));
    check(after.invalid === null && after.messages === 0, `${r.id} ${r.good}: still marked: ${JSON.stringify(after)}`);
    check((await downloadButtons()).every((b) => !b.disabled), `${r.id} ${r.good}: the downloads stay off`);
    const raw = await download('save-raw', 'photo.RAW');
    const expected = path.join(work, 'expected.raw');
    fs.rmSync(expected, { force: true });
    run('encode', pictures.photo, expected, '--reduce', ...r.goodArgs);
    check(raw && raw.equals(fs.readFileSync(expected)) && !raw.equals(before),
      `${r.id} ${r.good}: the download is not encode --reduce ${r.goodArgs.join(' ')}`);
    check(r.ownGreys || await previewIs(expected), `${r.id} ${r.good}: the preview is not the downloaded file`);
  }

  // Many pictures at once (a broken one among them): each is converted with the options
  // on the page, listed with its preview or its error, and the zip holds the .RAW file of
  // each, byte for byte encode's, the header each one's export bytes. A name met twice gets -2; a change of option makes them
  // again.
  await reload();
  fs.mkdirSync(path.join(work, 'again'), { recursive: true });
  const many = [
    ['frame-1.png', 'frame-1.RAW', photo(40, 30)],
    ['frame-2.png', 'frame-2.RAW', photo(300, 20)],
    ['frame-3.png', 'frame-3.RAW', png(16, 16, (x, y) => ((x + y) % 2 ? [255, 255, 255] : [0, 0, 0]))],
    ['icon.png', 'icon.RAW', photo(401, 301)],
    ['again/frame-1.png', 'frame-1-2.RAW', photo(64, 48)],
  ].map(([name, entry, bytes]) => ({ file: write(name, bytes), entry }));
  await page.evaluate(() => { document.body.dataset.busy = 'true'; });
  await (await page.$('#file')).uploadFile(...many.map((m) => m.file), pictures.broken);
  await idle();
  const zip = path.join(work, 'pallarizer.zip');
  for (const [controls, args] of [[{}, ['--resize', '400x300']],
    [{ preset: '128x64', dither: 'atkinson' }, ['--resize', '128x64', '--dither', 'atkinson']]]) {
    for (const [id, value] of Object.entries(controls)) await setControl(id, value);
    const what = `many pictures with ${args.join(' ')}`;
    const listed = await page.evaluate(() => ({
      items: [...document.querySelectorAll('#batch-list li')].map((li) => li.textContent),
      previews: [...document.querySelectorAll('#batch-list canvas')].map((c) => `${c.width}x${c.height}`),
      progress: `${document.getElementById('batch-progress').value}/${document.getElementById('batch-progress').max}`,
    }));
    check(listed.items.length === 6 && listed.progress === '6/6', `${what}: listed ${JSON.stringify(listed)}`);
    check(/cannot read broken\.png/.test(listed.items[5]), `${what}: the broken file's row says "${listed.items[5]}"`);
    check(many.every((m, i) => listed.items[i].startsWith(`${m.entry}: `)), `${what}: the rows name ${listed.items}`);
    check(listed.previews.length === 5 && listed.previews.every((p) => p === args[1]), `${what}: the small previews are ${listed.previews}`);
    const bytes = await download('save-zip', 'pallarizer.zip');
    if (bytes) fs.writeFileSync(zip, bytes);
    const unzip = (...a) => {
      try {
        return execFileSync('unzip', a, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
      } catch {
        return Buffer.alloc(0); // a broken zip: the checks below say so
      }
    };
    check(bytes && unzip('-tq', zip).toString().startsWith('No errors'), `${what}: the zip is broken`);
    const names = bytes ? unzip('-Z1', zip).toString().trim().split('\n') : [];
    check(names.join(' ') === many.map((m) => m.entry).join(' '), `${what}: the zip holds ${names.join(' ')}`);
    for (const m of many) {
      const expected = path.join(work, 'expected.raw');
      fs.rmSync(expected, { force: true });
      run('encode', m.file, expected, '--reduce', ...args);
      check(names.includes(m.entry) && unzip('-p', zip, m.entry).equals(fs.readFileSync(expected)),
        `${what}: ${m.entry} in the zip is not encode --reduce of ${path.relative(work, m.file)}`);
    }
    // The header builds as C and C++, every warning an error, and its table holds each
    // .RAW file's export --to bin bytes under the array's name.
    const header = await download('save-header', 'pallarizer.h');
    check(header, `${what}: no header`);
    if (header) {
      fs.writeFileSync(path.join(work, 'pallarizer.h'), header);
      fs.writeFileSync(path.join(work, 'table.c'), [
        '#include <stdio.h>',
        '#include "pallarizer.h"',
        'int main(void) {',
        '  for (size_t i = 0; i < pallarizer_h_count; ++i) {',
        '    const struct pallarizer_h_picture* p = &pallarizer_h_table[i];',
        '    printf("%s ", p->name);',
        '    for (size_t j = 0; j < p->size; ++j) printf("%02x", p->data[j]);',
        '    printf("\\n");',
        '  }',
        '  return 0;',
        '}', ''].join('\n'));
      let wanted = '';
      for (const m of many) {
        fs.writeFileSync(path.join(work, 'entry.raw'), unzip('-p', zip, m.entry));
        const bin = run('export', 'entry.raw', '--to', 'bin');
        wanted += `${m.entry.replace(/[^A-Za-z0-9]+/g, '_')} ${bin.toString('hex')}\n`;
      }
      for (const compiler of [['cc', '-x', 'c'], ['c++', '-x', 'c++']]) {
        let out = '';
        try {
          execFileSync(compiler[0], [...compiler.slice(1), '-Wall', '-Wextra', '-Werror', 'table.c', '-o', 'table'],
            { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
          out = execFileSync(path.join(work, 'table'), { cwd: work }).toString();
        } catch (error) {
          out = `${error.stderr ?? error}`;
        }
        check(out === wanted, `${what}: the header as ${compiler[0]} reads it: ${out.slice(0, 400)}`);
      }
    }
  }
  await page.screenshot({ path: path.join(work, 'many.png') });
  // A value refused turns the zip off too.
  await setControl('gamma', '20');
  check(await page.$eval('#save-zip', (b) => b.disabled), 'many pictures: a refused value leaves the zip on');
  check(await page.$eval('#save-header', (b) => b.disabled), 'many pictures: a refused value leaves the header on');

  // On a wide screen the preview and the downloads stay in view while the options scroll.
  await reload();
  await open(pictures.photo);
  await page.$eval('#dither', (e) => e.scrollIntoView({ block: 'center' }));
  const scrolled = await page.evaluate(() => window.scrollY);
  check(scrolled > 0, 'at 1280 x 800 the page does not scroll to the dither options');
  check(inView(await rect('#preview'), wide), `at 1280 x 800, scrolled to dither, the preview is out of view: ${JSON.stringify(await rect('#preview'))}`);
  const buttons = await downloadButtons();
  check(buttons.every((b) => inView(b, wide)), `at 1280 x 800, scrolled to dither, downloads out of view: ${JSON.stringify(buttons)}`);
  await page.screenshot({ path: path.join(work, 'wide-scrolled.png') });

  // On a phone, once a picture is chosen, its preview comes first and fits the width; the
  // user can still magnify it. Nothing is wider than the screen, at 390 px nor at 200% zoom.
  const phone = { width: 390, height: 844 };
  await page.setViewport(phone);
  await reload();
  await page.screenshot({ path: path.join(work, 'phone-empty.png') });
  await open(pictures.photo);
  const preview = await rect('#preview');
  const clientWidth = await page.evaluate(() => document.documentElement.clientWidth);
  check(preview.top >= 0 && preview.top < phone.height, `at 390 x 844 the preview's top is at ${preview.top}`);
  check(preview.left >= 0 && preview.right <= clientWidth, `at 390 x 844 the preview spans ${preview.left}..${preview.right}`);
  const [width, height] = [await rect('#width'), await rect('#height')];
  check(Math.abs(width.top - height.top) < 2 && height.right <= clientWidth, 'at 390 px width and height are not on one row');
  await page.screenshot({ path: path.join(work, 'phone.png') });
  await setControl('zoom', '2');
  check((await rect('#preview')).width >= 800, 'at 390 px the preview cannot be magnified 2x');
  await setControl('zoom', 'fit');
  for (const viewport of [phone, { width: 640, height: 400 }]) {
    await page.setViewport(viewport);
    const wider = await page.evaluate(() => {
      const width = document.documentElement.clientWidth;
      const scrolls = document.getElementById('views');
      return [...document.body.querySelectorAll('*')]
        .filter((e) => !scrolls.contains(e) && e.checkVisibility() && e.getBoundingClientRect().right > width + 0.5)
        .map((e) => e.id || e.tagName);
    });
    check(wider.length === 0, `at ${viewport.width} px wider than the screen: ${wider.join(', ')}`);
  }

  // From the keyboard: Tab reaches every control, and the focus shows.
  await page.setViewport(wide);
  const reached = new Set();
  let focusShown = true;
  for (let i = 0; i < 120; i++) {
    await page.keyboard.press('Tab');
    const [id, shown] = await page.evaluate(() => [document.activeElement.id, document.activeElement.matches(':focus-visible')]);
    if (id) reached.add(id);
    focusShown &&= shown || !id;
  }
  const controls = await page.$$eval('input, select, button', (all) =>
    all.filter((e) => !e.disabled && e.checkVisibility()).map((e) => e.id));
  const missed = controls.filter((id) => !reached.has(id));
  check(missed.length === 0, `Tab never reaches: ${missed.join(', ')}`);
  check(focusShown, 'a control in focus does not show it');
  await page.setViewport({ width: 1280, height: 1000 });

  // A megapixel photograph on a fresh page: how long until its first preview (reported,
  // not judged).
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await open(pictures.large);
  const ms = await page.evaluate(() => document.body.dataset.firstPreviewMs);
  const started = performance.now();
  run('encode', pictures.large, path.join(work, 'large.raw'), '--reduce', '--resize', '400x300');
  const cliMs = Math.round(performance.now() - started);
  console.log(`first preview of a 1024 x 1024 photo for a 400 x 300 panel: ${ms} ms on the page; ` +
    `pallarizer-cli encode --reduce of the same file: ${cliMs} ms`);
  await page.screenshot({ path: path.join(work, 'screenshot.png') });

  // An option changed for a 4-megapixel picture: how long until the preview follows.
  await open(pictures.huge);
  const before = await page.evaluate(() => performance.now());
  await setControl('dither', 'atkinson');
  const updateMs = Math.round((await page.evaluate(() => performance.now())) - before);
  console.log(`a 2048 x 2048 picture's preview after a change of dither: ${updateMs} ms`);

  check(outside.length === 0, `requests left the machine: ${outside.join(' ')}`);
  check(missing.length === 0, `requests failed: ${missing.join(' ')}`);
  check(pageErrors.length === 0, `the page raised: ${pageErrors.join('; ')}`);
  exitCode = failures ? 1 : 0;
} catch (error) {
  console.error(`FAIL: ${error.stack || error}`);
} finally {
  await browser.close();
  server.close();
}
if (!exitCode) console.log(`PASS: page tests; screenshot in ${path.join(work, 'screenshot.png')}`);
process.exit(exitCode);
