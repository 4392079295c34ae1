// Draws exported MicroPython modules with MicroPython's own framebuf (its WebAssembly port,
// under Node.js) and checks every pixel: pallarizer-cli writes a picture as a Visual RAW
// file and exports it as a module; MicroPython imports it, builds
// framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, getattr(framebuf, FORMAT)) and
// reads fb.pixel(x, y) back, which must be the value the case gives that pixel's grey.
//
//   node framebuf_check.mjs PALLARIZER_CLI WORK_FOLDER
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const packageFile = path.join(
  here, 'node_modules/@micropython/micropython-webassembly-pyscript/micropython.mjs');
if (!fs.existsSync(packageFile)) {
  console.error('FAIL: MicroPython is missing: scripts/setup.sh test installs it ' +
                '(npm ci in tests/micropython)');
  process.exit(1);
}
const { loadMicroPython } = await import(packageFile);

const [cli, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
const home = path.join(work, 'home');
fs.mkdirSync(home, { recursive: true });
const childEnv = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
};

let failures = 0;
function fail(what) {
  failures++;
  console.error(`FAIL: ${what}`);
}

function run(...args) {
  return execFileSync(cli, args, { env: childEnv, cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
}

// --- The exports: the options, the framebuf format that draws them and the value fb.pixel
// gives black, dark grey, light grey and white. `moduleNamesFormat`: the module must define
// FORMAT as that format's name; without it a module that names none is drawn with the
// case's format (one that names another is still wrong). ---
const cases = [
  {
    name: 'gs2-hmsb',
    options: ['--pack', '2bpp', '--pixel-order', 'lsb-first'],
    format: 'GS2_HMSB',
    values: [0, 1, 2, 3],
  },
  // Waveshare's Pico drivers draw dark grey as framebuf's 2 and light grey as its 1.
  {
    name: 'waveshare-pico-4gray-options',
    options: ['--pack', '2bpp', '--pixel-order', 'lsb-first', '--codes', '0,2,1,3'],
    format: 'GS2_HMSB',
    values: [0, 2, 1, 3],
  },
  // The presets: the module names its format; the mono ones write 1 for the light half.
  {
    name: 'framebuf-gs2',
    options: ['--preset', 'framebuf-gs2'],
    format: 'GS2_HMSB',
    values: [0, 1, 2, 3],
    moduleNamesFormat: true,
  },
  {
    name: 'framebuf-mono-hlsb',
    options: ['--preset', 'framebuf-mono-hlsb'],
    format: 'MONO_HLSB',
    values: [0, 0, 1, 1],
    moduleNamesFormat: true,
  },
  {
    name: 'framebuf-mono-hmsb',
    options: ['--preset', 'framebuf-mono-hmsb'],
    format: 'MONO_HMSB',
    values: [0, 0, 1, 1],
    moduleNamesFormat: true,
  },
  {
    name: 'framebuf-mono-vlsb',
    options: ['--preset', 'framebuf-mono-vlsb'],
    format: 'MONO_VLSB',
    values: [0, 0, 1, 1],
    moduleNamesFormat: true,
  },
  {
    name: 'waveshare-pico-4gray',
    options: ['--preset', 'waveshare-pico-4gray'],
    format: 'GS2_HMSB',
    values: [0, 2, 1, 3],
    moduleNamesFormat: true,
  },
  // An option after the preset overrides its setting: the bits run the other way, and the
  // module names the format that now reads them.
  {
    name: 'framebuf-mono-hlsb-lsb-first',
    options: ['--preset', 'framebuf-mono-hlsb', '--pixel-order', 'lsb-first', '--codes', '0,1,1,1'],
    format: 'MONO_HMSB',
    values: [0, 1, 1, 1],
    moduleNamesFormat: true,
  },
];

// The bytes a FrameBuffer of each format reads for a width x height picture: rows padded
// to a byte (GS2_HMSB's stride is rounded up to 4 pixels, MONO_H*'s to 8), MONO_VLSB in
// pages of 8 rows.
const bufferSize = {
  GS2_HMSB: (w, h) => Math.ceil(w / 4) * h,
  MONO_HLSB: (w, h) => Math.ceil(w / 8) * h,
  MONO_HMSB: (w, h) => Math.ceil(w / 8) * h,
  MONO_VLSB: (w, h) => Math.ceil(h / 8) * w,
  GS4_HMSB: (w, h) => Math.ceil(w / 2) * h,
  GS8: (w, h) => w * h,
};

// --- The pictures, as Visual RAW files the CLI writes, each with its greys (0 black .. 3
// white) pixel by pixel. ---
const greyValues = [0x00, 0x53, 0xa6, 0xf9]; // what --palette levels stores at 0..3

function pgm(width, height, greys) {
  const header = Buffer.from(`P5\n${width} ${height}\n255\n`, 'latin1');
  return Buffer.concat([header, Buffer.from(greys.map((g) => greyValues[g]))]);
}

function readPgm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${file}: not an 8-bit PGM`);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const samples = bytes.subarray(header[0].length);
  const greys = Array.from(samples, (v) => greyValues.indexOf(v));
  if (samples.length !== width * height || greys.includes(-1))
    throw new Error(`${file}: not ${width} x ${height} pixels of the four greys`);
  return { width, height, greys };
}

// Greys that change from pixel to pixel with no period a layout could line up with, so a
// pixel in the wrong place or a grey with the wrong value shows.
function scatteredGreys(width, height) {
  let state = width * 7919 + height;
  return Array.from({ length: width * height }, () => {
    state = (state * 1103515245 + 12345) >>> 0;
    return state >>> 30;
  });
}

const pictures = [];
for (const [width, height] of [[1, 1], [3, 5], [13, 16], [297, 61]]) {
  const name = `picture_${width}x${height}`;
  const greys = width * height === 1 ? [1] : scatteredGreys(width, height);
  fs.writeFileSync(path.join(work, `${name}.pgm`), pgm(width, height, greys));
  run('encode', '--palette', 'levels', `${name}.pgm`, `${name}.raw`);
  pictures.push({ name, width, height, greys });
}
for (const [width, height] of [[296, 128], [297, 61]]) {
  const name = `test_pattern_${width}x${height}`;
  run('test-pattern', `${width}x${height}`, `${name}.raw`);
  // Its greys as decode gives them: the pattern is the CLI's own drawing.
  run('decode', `${name}.raw`, `${name}.pgm`);
  const picture = readPgm(path.join(work, `${name}.pgm`));
  if (picture.width !== width || picture.height !== height)
    fail(`${name}: decode gives ${picture.width} x ${picture.height}`);
  pictures.push({ name, ...picture });
}

// --- MicroPython draws each export. ---
let printed = '';
const mp = await loadMicroPython({ stdout: (line) => { printed += line + '\n'; } });
mp.FS.mkdir('/exports');
mp.runPython("import sys\nsys.path.insert(0, '/exports')");

// Imports the module and tells what it defines.
function describe(moduleName) {
  printed = '';
  mp.runPython(`
import json
m = __import__(${JSON.stringify(moduleName)})
print(json.dumps({'width': m.WIDTH, 'height': m.HEIGHT, 'format': getattr(m, 'FORMAT', None),
                  'size': len(m.DATA)}))
`);
  return JSON.parse(printed.trim().split('\n').pop());
}

// Draws the module last described in the format it names (FORMAT, or the case's) and
// returns fb.pixel(x, y) of every pixel, row after row.
function pixelsOf(format) {
  mp.runPython(`
import framebuf
fb = framebuf.FrameBuffer(bytearray(m.DATA), m.WIDTH, m.HEIGHT,
                          getattr(framebuf, ${JSON.stringify(format)}))
pixels = bytearray(m.WIDTH * m.HEIGHT)
i = 0
for y in range(m.HEIGHT):
    for x in range(m.WIDTH):
        pixels[i] = fb.pixel(x, y)
        i += 1
with open('/pixels.bin', 'wb') as f:
    f.write(pixels)
`);
  return mp.FS.readFile('/pixels.bin');
}

for (const c of cases) {
  for (const picture of pictures) {
    const what = `${c.name}, ${picture.name}`;
    const moduleName = `${c.name}_${picture.name}`.replace(/[^A-Za-z0-9_]/g, '_');
    const moduleFile = path.join(work, `${moduleName}.py`);
    try {
      run('export', `${picture.name}.raw`, '--to', 'micropython', ...c.options, '-o', moduleFile);
    } catch (error) {
      fail(`${what}: export failed: ${error.stderr}`);
      continue;
    }
    mp.FS.writeFile(`/exports/${moduleName}.py`, fs.readFileSync(moduleFile));
    let module, pixels;
    try {
      module = describe(moduleName);
      if (c.moduleNamesFormat ? module.format !== c.format
                              : module.format !== null && module.format !== c.format) {
        fail(`${what}: FORMAT is ${module.format}, not ${c.format}`);
        continue;
      }
      if (module.width !== picture.width || module.height !== picture.height) {
        fail(`${what}: WIDTH, HEIGHT ${module.width}, ${module.height}, not ` +
             `${picture.width}, ${picture.height}`);
        continue;
      }
      const size = bufferSize[c.format](picture.width, picture.height);
      if (module.size !== size) {
        fail(`${what}: DATA holds ${module.size} bytes; ${c.format} reads ${size}`);
        continue;
      }
      pixels = pixelsOf(module.format ?? c.format);
    } catch (error) {
      fail(`${what}: MicroPython: ${error.message.trim().split('\n').pop()}`);
      continue;
    }
    const wrong = [];
    for (let i = 0; i < picture.greys.length; i++) {
      const expected = c.values[picture.greys[i]];
      if (pixels[i] !== expected) wrong.push({ i, expected });
    }
    if (wrong.length) {
      const shown = wrong.slice(0, 4).map(({ i, expected }) => {
        const [x, y] = [i % picture.width, Math.floor(i / picture.width)];
        return `(${x}, ${y}) grey ${picture.greys[i]}: ${pixels[i]}, not ${expected}`;
      });
      fail(`${what}: ${wrong.length} of ${picture.greys.length} pixels wrong: ` +
           `${shown.join('; ')}`);
    }
  }
}

if (failures) {
  console.error(`${failures} failure(s); the files are in ${work}`);
  process.exit(1);
}
console.log("every pixel of every export right");
