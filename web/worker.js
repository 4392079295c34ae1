// Runs the library off the page's thread, so the page stays responsive while a picture is
// reduced. Keeps the last picture it was given; every answer carries its request's id.
import { load } from './pallarizer.js';

const library = load();
let picture = null;

function preview(pz, file) {
  const { width, height, pixels } = pz.decode(file, { indexes: true });
  return { width, height, indexes: pixels };
}

const handlers = {
  async infos(pz) {
    return { infos: pz.optionInfos(), version: pz.version(), maxPixels: pz.maxPixels() };
  },
  async picture(pz, { image }) {
    picture = image;
    return {};
  },
  // The picture reduced with the options: the file and its picture as the library reads it.
  async encode(pz, { options, layout }) {
    if (!picture) throw new Error('There is no picture to convert.');
    const file = pz.encode(picture, { reduce: true, layout, ...options });
    return { file, preview: preview(pz, file) };
  },
  // One picture of many, with the same options; the picture kept stays as it was.
  async convert(pz, { image, options, layout }) {
    const file = pz.encode(image, { reduce: true, layout, ...options });
    return { file, preview: preview(pz, file) };
  },
  async raw(pz, { file }) {
    return { file, preview: preview(pz, file), info: pz.info(file) };
  },
  async presets(pz) {
    return { presets: pz.presets() };
  },
  // The file as export writes it with the options; the test pattern of that size instead
  // when pattern is given.
  async export(pz, { file, pairs, fileName, pattern }) {
    const raw = pattern ? pz.testPattern(pattern.width, pattern.height) : file;
    const { bytes, warning } = pz.exportFile(raw, pairs, { fileName });
    return { file: bytes, warning };
  },
  // The array named as export-c names it for a file of the picture's name.
  async header(pz, { file, baseName }) {
    const name = pz.identifierFor(baseName);
    return { name, text: pz.exportC(file, { name, sourceName: `${baseName}.RAW` }) };
  },
  // The files of many pictures as one C header with a table of them, as the command line's
  // export of several files writes it.
  async headerOfAll(pz, { files, fileNames, options, headerName }) {
    return { text: pz.exportHeader(files, { fileNames, options, headerName }) };
  },
};

onmessage = async ({ data }) => {
  const { id, kind } = data;
  try {
    const pz = await library;
    const answer = await handlers[kind](pz, data);
    const transfer = [answer.file?.buffer, answer.preview?.indexes.buffer].filter(Boolean);
    postMessage({ id, ...answer }, transfer);
  } catch (error) {
    postMessage({ id, error: error.message || String(error), option: error.option });
  }
};
