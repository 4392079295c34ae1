// The core library in the browser: the same operations and option names as pallarizer-cli
// and the Python module. Pictures are {width, height, data} with data RGBA bytes (an
// ImageData will do); files are Uint8Arrays.
//
//   import { load } from './pallarizer.js';
//   const pz = await load();
//   const raw = pz.encode(imageData, { reduce: true, resize: '400x300', dither: 'atkinson' });
//   const { width, height, pixels } = pz.decode(raw);
import createPallarizer from './pallarizer_wasm.js';

// The kinds of the library's options (PZ_OPTION_KINDS).
export const KINDS = ['flag', 'number', 'choice', 'size', 'color', 'colorList', 'text'];

// A failure: the library's status number, and the option whose value was refused, if any.
export class PallarizerError extends Error {
  constructor(message, status, option = undefined) {
    super(message);
    this.name = 'PallarizerError';
    this.status = status;
    if (option) this.option = option;
  }
}

export async function load() {
  return new Pallarizer(await createPallarizer());
}

// 'panelGreys' and 'panel_greys' are the command line's 'panel-greys'.
function optionName(key) {
  return key.replace(/_/g, '-').replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
}

// An option's value as the command line's text: [w, h] sizes as WxH, lists with commas,
// a set flag as ''.
function optionText(name, value) {
  if (value === true) return '';
  if (value === false) return 'false';
  if (Array.isArray(value)) return value.join(name === 'resize' ? 'x' : ',');
  return String(value);
}

// The options as [name, text] pairs of the command line.
export function optionPairs(options) {
  return Object.entries(options)
    .filter(([, value]) => value !== undefined && value !== null)
    .map(([key, value]) => {
      const name = key === 'size' ? 'resize' : optionName(key);
      return [name, optionText(name, value)];
    });
}

class Pallarizer {
  constructor(module) {
    this.m = module;
    // The library's statuses by their names without "PZ_" ({TOO_SHORT: 2, ...}); the
    // numbers run from 0 without a gap.
    this.status = {};
    for (let code = 0, name; (name = module._pz_status_name(code)); ++code)
      this.status[module.UTF8ToString(name).slice(3)] = code;
    this.options = this.#readOptions();
  }

  // The library's text of a status.
  statusText(code) {
    return this.m.UTF8ToString(this.m._pz_status_text(code));
  }

  version() {
    return this.m.UTF8ToString(this.m._pz_version());
  }

  // The most pixels a picture may have (PZ_MAX_PIXELS): the library refuses more.
  maxPixels() {
    return this.m._pz_max_pixels();
  }

  // A Visual RAW file of the picture. Without reduce, as Save RAW: at most four colours,
  // mapped dark to bright (palette 'census'), or only the four greys, each at its own
  // index (palette 'levels'). With reduce, any picture, the other options as encode
  // --reduce takes them.
  encode(image, { layout, palette, reduce = false, ...options } = {}) {
    const layouts = this.#option('encode', 'layout');
    const palettes = this.#option('encode', 'palette');
    layout ??= layouts.defaultValue;
    palette ??= palettes.defaultValue;
    // A layout's number is its place among the layout option's choices (PZ_LAYOUT_RLE, ...).
    const layoutNumber = layouts.choices.indexOf(layout);
    const invalid = this.status.INVALID_ARGUMENT;
    if (layoutNumber < 0) throw new PallarizerError(`invalid layout ${layout}`, invalid);
    const { width, height, data } = image;
    return this.#withBytes(data, (pixels) => {
      if (reduce) return this.#reduce(pixels, width, height, optionPairs(options), layoutNumber);
      if (Object.keys(options).length)
        throw new PallarizerError(`${Object.keys(options)[0]} needs reduce`, invalid);
      if (!palettes.choices.includes(palette))
        throw new PallarizerError(`invalid palette ${palette}`, invalid);
      const encode = palette === 'census' ? this.m._pz_encode : this.m._pz_encode_levels;
      return this.#out((file, size) =>
        encode(pixels, width, height, width * 4, layoutNumber, file, size));
    });
  }

  // The picture of a file: {width, height, pixels}, pixels one byte each, the greys 0x00
  // 0x53 0xA6 0xF9 (or indexes 0..3), 0xFF where the file draws nothing.
  decode(file, { indexes = false } = {}) {
    return this.#withBytes(file, (bytes) => {
      const m = this.m;
      const words = m._malloc(12);
      try {
        const decode = indexes ? m._pz_decode_indexes : m._pz_decode;
        this.#check(decode(bytes, file.length, words, words + 4, words + 8));
        const width = m.HEAP32[words >> 2];
        const height = m.HEAP32[(words >> 2) + 1];
        const out = m.HEAPU32[(words >> 2) + 2];
        const pixels = m.HEAPU8.slice(out, out + width * height);
        m._pz_free(out);
        return { width, height, pixels };
      } finally {
        m._free(words);
      }
    });
  }

  // What `pallarizer-cli info --json` says of the file.
  info(file) {
    return JSON.parse(this.#withBytes(file, (bytes) =>
      this.#text((out) => this.m._pz_info_json(bytes, file.length, out))));
  }

  // The file as a C header with the array `name`.
  exportC(file, { name = 'picture', sourceName = `${name}.raw` } = {}) {
    return this.#withBytes(file, (bytes) => this.#withText([name, sourceName], ([n, s]) =>
      this.#text((out) => this.m._pz_export_c(bytes, file.length, n, s, out))));
  }

  // Several Visual RAW files as one C header, as `export A.raw B.raw ... -o headerName`
  // writes it: each picture's array named from its file name, and a table of them.
  // options are export's as [name, text] pairs, --to c among them.
  exportHeader(files, { fileNames, options = [['to', 'c']], headerName = 'pictures.h' }) {
    const m = this.m;
    const count = files.length;
    const pairs = options.length;
    // Six arrays of 32-bit words: the files, their sizes, file names, source names, the
    // options' names and values; then the header's size.
    const words = m._malloc(4 * (4 * count + 2 * pairs + 1));
    const blocks = files.map((file) => m._malloc(Math.max(file.length, 1)));
    try {
      if (!words || blocks.some((block) => !block)) throw this.#noMemory();
      files.forEach((file, i) => m.HEAPU8.set(file, blocks[i]));
      return this.#withText([...fileNames, ...options.flat(), headerName], (texts) => {
        const set = (at, values) => values.forEach((v, i) => { m.HEAPU32[(words >> 2) + at + i] = v; });
        set(0, blocks);
        set(count, files.map((file) => file.length));
        set(2 * count, texts.slice(0, count));
        set(3 * count, texts.slice(0, count));
        set(4 * count, texts.slice(count, count + 2 * pairs).filter((_, i) => i % 2 === 0));
        set(4 * count + pairs, texts.slice(count, count + 2 * pairs).filter((_, i) => i % 2 === 1));
        const at = (index) => words + 4 * index;
        return this.#text((out) => m._pz_export_header(at(0), at(count), at(2 * count), at(3 * count),
          count, at(4 * count), at(4 * count + pairs), pairs, texts[texts.length - 1], out,
          at(4 * count + 2 * pairs), 0));
      });
    } finally {
      blocks.forEach((block) => m._free(block));
      m._free(words);
    }
  }

  // The array's name export-c makes from a file name: 'logo.raw' gives 'logo_raw', 'int'
  // gives 'raw_int'.
  identifierFor(fileName) {
    return this.#withText([fileName], ([f]) => this.#text((out) => this.m._pz_identifier_for(f, out)));
  }

  // The file's picture as `pallarizer-cli export` writes it with these options, [name,
  // text] pairs of the option table's export group (a flag's text 'true'), a preset
  // among them. fileName names the array as the command line's input does; sourceName is
  // named in the comments. {bytes, warning}: warning is the command line's, or ''. The
  // PNGs are the command line's alone.
  exportFile(file, pairs, { fileName = 'picture.raw', sourceName = fileName } = {}) {
    const m = this.m;
    const texts = pairs.flat();
    return this.#withBytes(file, (bytes) => this.#withText([...texts, fileName, sourceName], (at) => {
      const count = pairs.length;
      const lists = m._malloc(Math.max(8 * count, 4));
      const words = m._malloc(12);
      try {
        if (!lists || !words) throw this.#noMemory();
        for (let i = 0; i < count; i++) {
          m.HEAPU32[(lists >> 2) + i] = at[2 * i];
          m.HEAPU32[(lists >> 2) + count + i] = at[2 * i + 1];
        }
        this.#check(m._pz_export_options(bytes, file.length, lists, lists + 4 * count, count,
          at[2 * count], at[2 * count + 1], words, words + 4, words + 8));
        const block = m.HEAPU32[words >> 2];
        const out = m.HEAPU8.slice(block, block + m.HEAPU32[(words >> 2) + 1]);
        m._pz_free(block);
        const note = m.HEAPU32[(words >> 2) + 2];
        const warning = note ? m.UTF8ToString(note) : '';
        if (note) m._pz_free(note);
        return { bytes: out, warning };
      } finally {
        m._free(lists);
        m._free(words);
      }
    }));
  }

  // The export presets: [{name, library, format, draw, options}], as export --list-presets.
  presets() {
    const m = this.m;
    const at = m._malloc(20);
    if (!at) throw this.#noMemory();
    try {
      const list = [];
      for (let i = 0; i < m._pz_preset_count(); i++) {
        this.#check(m._pz_preset_info(i, at));
        const text = (field) => m.UTF8ToString(m.HEAPU32[(at >> 2) + field]);
        list.push({ name: text(0), library: text(1), format: text(2), draw: text(3), options: text(4) });
      }
      return list;
    } finally {
      m._free(at);
    }
  }

  // The test pattern of that size as a Visual RAW file, as `pallarizer-cli test-pattern`
  // writes it (RLE).
  testPattern(width, height) {
    const m = this.m;
    const word = m._malloc(4);
    if (!word) throw this.#noMemory();
    try {
      this.#check(m._pz_test_pattern(width, height, word));
      const indexes = m.HEAPU32[word >> 2];
      try {
        return this.#out((file, size) => m._pz_encode_indexes(indexes, width, height, 0, file, size));
      } finally {
        m._pz_free(indexes);
      }
    } finally {
      m._free(word);
    }
  }

  // The options encode's reduce takes (command 'reduce'), and those of the other commands:
  // [{command, name, valueName, help, kind, min, max, step, secondMin, secondMax, choices,
  // defaultValue, needs, excludes}], kind one of KINDS and choices a list of names.
  optionInfos() {
    return this.options;
  }

  #option(command, name) {
    return this.options.find((o) => o.command === command && o.name === name);
  }

  // The library's option table, read through pz_option_info: nine texts, the kind, then
  // five doubles from byte 40 (pallarizer.h's struct pz_option in 32-bit memory).
  #readOptions() {
    const m = this.m;
    const at = m._malloc(80);
    if (!at) throw this.#noMemory();
    try {
      const list = [];
      for (let i = 0; i < m._pz_option_count(); i++) {
        this.#check(m._pz_option_info(i, at));
        const text = (field) => m.UTF8ToString(m.HEAPU32[(at >> 2) + field]);
        const number = (field) => m.HEAPF64[((at + 40) >> 3) + field];
        const choices = text(4);
        list.push({
          command: text(0), name: text(1), valueName: text(2), help: text(3),
          choices: choices ? choices.split('|') : [], defaultValue: text(5), needs: text(6),
          excludes: text(7), kind: KINDS[m.HEAP32[(at >> 2) + 9]],
          min: number(0), max: number(1), step: number(2), secondMin: number(3), secondMax: number(4),
        });
      }
      return list;
    } finally {
      m._free(at);
    }
  }

  // Reduced by the library's options, then encoded with grey i at index i.
  #reduce(pixels, width, height, pairs, layout) {
    const m = this.m;
    const options = m._pz_reduce_options_new();
    if (!options) throw this.#noMemory();
    const words = m._malloc(12);
    try {
      for (const [name, value] of pairs) {
        try {
          this.#withText([name, value], ([n, v]) => this.#check(m._pz_reduce_options_set(options, n, v)));
        } catch (error) {
          error.option = name; // so that a page can mark the option's control
          throw error;
        }
      }
      this.#check(m._pz_reduce_image(pixels, width, height, width * 4, options, words, words + 4, words + 8));
      const indexes = m.HEAPU32[words >> 2];
      try {
        return this.#out((file, size) => m._pz_encode_indexes(indexes, m.HEAP32[(words >> 2) + 1],
          m.HEAP32[(words >> 2) + 2], layout, file, size));
      } finally {
        m._pz_free(indexes);
      }
    } finally {
      m._free(words);
      m._pz_reduce_options_free(options);
    }
  }

  // Memory the page asks of the library that cannot be had; the page's text is a sentence.
  #noMemory() {
    const code = this.status.NO_WORKING_MEMORY;
    return new PallarizerError(`${this.statusText(code)}.`, code);
  }

  #check(status) {
    if (status !== this.status.OK)
      throw new PallarizerError(this.m.UTF8ToString(this.m._pz_last_error()), status);
  }

  // Calls body with a copy of bytes in the library's memory.
  #withBytes(bytes, body) {
    const m = this.m;
    const at = m._malloc(Math.max(bytes.length, 1));
    if (!at) throw this.#noMemory();
    try {
      m.HEAPU8.set(bytes, at);
      return body(at);
    } finally {
      m._free(at);
    }
  }

  #withText(texts, body) {
    const m = this.m;
    const at = texts.map((t) => {
      const size = m.lengthBytesUTF8(t) + 1;
      const p = m._malloc(size);
      m.stringToUTF8(t, p, size);
      return p;
    });
    try {
      if (at.some((p) => !p)) throw this.#noMemory();
      return body(at);
    } finally {
      at.forEach((p) => m._free(p));
    }
  }

  // Calls body(out, size) that hands a block back through two pointers; returns a copy.
  #out(body) {
    const m = this.m;
    const words = m._malloc(8);
    try {
      this.#check(body(words, words + 4));
      const block = m.HEAPU32[words >> 2];
      const bytes = m.HEAPU8.slice(block, block + m.HEAPU32[(words >> 2) + 1]);
      m._pz_free(block);
      return bytes;
    } finally {
      m._free(words);
    }
  }

  #text(body) {
    const m = this.m;
    const word = m._malloc(4);
    try {
      this.#check(body(word));
      const text = m.HEAPU32[word >> 2];
      const out = m.UTF8ToString(text);
      m._pz_free(text);
      return out;
    } finally {
      m._free(word);
    }
  }
}
