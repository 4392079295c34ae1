// A zip of files as they are (the stored method): the .RAW files of many pictures in one
// download. Every time in it is 1980-01-01 00:00, so the same files give the same zip.

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// files: [{name, bytes}] with unique names; a Blob of the zip. Without zip64, the zip can
// hold no more than 65535 files and 4 GiB.
export function zipOf(files) {
  const parts = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes } of files) {
    const nameBytes = new TextEncoder().encode(name);
    const header = new DataView(new ArrayBuffer(46));
    // The fields a local header shares with its central one, from "version needed" on.
    const common = (view, at) => {
      view.setUint16(at, 20, true); // version needed: 2.0
      view.setUint16(at + 2, 0x0800, true); // the name is UTF-8
      view.setUint16(at + 4, 0, true); // stored
      view.setUint16(at + 6, 0, true); // time 00:00
      view.setUint16(at + 8, 0x21, true); // date 1980-01-01
      view.setUint32(at + 10, crc32(bytes), true);
      view.setUint32(at + 14, bytes.length, true);
      view.setUint32(at + 18, bytes.length, true);
      view.setUint16(at + 22, nameBytes.length, true);
    };
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    common(local, 4);
    header.setUint32(0, 0x02014b50, true);
    header.setUint16(4, 20, true); // made by: 2.0
    common(header, 6);
    header.setUint32(42, offset, true);
    parts.push(local, nameBytes, bytes);
    central.push(header, nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
    if (offset > 0xffffffff) throw new Error('The files are more than a zip can hold (4 GiB).');
  }
  if (files.length > 0xffff) throw new Error('The files are more than a zip can hold (65535).');
  const size = central.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
