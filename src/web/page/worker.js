// The page's workers: the core's WebAssembly module (above) runs here, so that
// a large plot never stops the page. A worker holds no file: each request
// brings the file (a Blob) and its bytes are read for that request only.
// Messages from the page:
//   {op: "summary", id, file, separator}
//   {op: "convert", id, file, font, declare, utf8, crc, chunks}
//   {op: "svg", id, file, font, crc, chunks}
//       chunks: either answers {chunks: [Uint8Array], size} in place of the Blob
//   {op: "picture", id, file, font, format, black, title, crc}   a PNG or PDF, as Export writes it
//   {op: "view", id, file, font, budget}   the drawing as numbers, for the painter
//   {op: "gerber", id, file, font, name}   the Gerber files: {files: [{name, blob, size, crc}], textsLeftOut}
//   {op: "crc", id, file}                  the CRC-32 of a Blob the page made (a Gerber zip)
// Each answer carries the request's id: {id, result, heap} or {id, failure, heap},
// heap being the module's memory now; a conversion reports
// {id, progress: bytes written, part} on the way, part being the share of
// the plot's bytes the converters have gone through (null for an SVG). A
// document is handed back as a Blob made from its pieces as they are
// written, never as one buffer; for a script's call (chunks), which takes
// the whole document anyway, as the chunks themselves.
"use strict";

const waiting = [];
let core = null;
let busy = false;
let onPiece = null;
let onProgress = null;
let onView = null;

// CRC-32 of the zip format, computed on the pieces as they go by.
const CRC_TABLE = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crcUpdate(crc, bytes) {
  let c = ~crc;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// Pieces copied into chunks of a MiB, the chunks into a Blob every 16 MiB:
// the worker holds at most that much of a document at a time.
const CHUNK = 1 << 20;
const FLUSH = 16 << 20;
class BlobWriter {
  // keep: the chunks handed back as they are, for a script of the page's
  // that reads the text at once, rather than put into a Blob it would read
  // back.
  constructor(type, withCrc, keep = false) {
    this.type = type;
    this.withCrc = withCrc;
    this.keep = keep;
    this.blob = new Blob([], { type });
    this.parts = [];
    this.held = 0;
    this.chunk = new Uint8Array(CHUNK);
    this.used = 0;
    this.size = 0;
    this.crc = 0;
  }
  write(piece) {
    if (this.withCrc) this.crc = crcUpdate(this.crc, piece);
    this.size += piece.length;
    let from = 0;
    while (from < piece.length) {
      const count = Math.min(piece.length - from, CHUNK - this.used);
      this.chunk.set(piece.subarray(from, from + count), this.used);
      this.used += count;
      from += count;
      if (this.used === CHUNK) this.endChunk();
    }
  }
  endChunk() {
    this.parts.push(this.used === CHUNK ? this.chunk : this.chunk.slice(0, this.used));
    this.held += this.used;
    this.chunk = new Uint8Array(CHUNK);
    this.used = 0;
    if (this.held >= FLUSH && !this.keep) this.flush();
  }
  flush() {
    this.blob = new Blob([this.blob, ...this.parts], { type: this.type });
    this.parts = [];
    this.held = 0;
  }
  finish() {
    if (this.used) this.endChunk();
    if (this.keep) return { chunks: this.parts, size: this.size, crc: this.crc };
    this.flush();
    return { blob: this.blob, size: this.size, crc: this.crc };
  }
}

// A file the browser could not read (moved, removed, no permission).
class Unreadable extends Error {}

// Runs work(pointer, size) on the file's bytes, read into the module's
// memory a slice at a time: no second copy of a large file stays behind.
const SLICE = 16 << 20;
async function withBytes(file, work) {
  const size = file.size;
  const pointer = core._malloc(Math.max(1, size));
  if (!pointer) throw new RangeError("no memory");
  try {
    for (let at = 0; at < size; at += SLICE) {
      let bytes;
      try {
        bytes = new Uint8Array(await file.slice(at, Math.min(size, at + SLICE)).arrayBuffer());
      } catch (error) {
        throw error instanceof RangeError ? error : new Unreadable();
      }
      core.HEAPU8.set(bytes, pointer + at);
    }
    return work(pointer, size);
  } finally {
    core._free(pointer);
  }
}

// A document the core hands out piece by piece (a DXF, an SVG), made into
// a Blob as it is written (or kept as its chunks, for a script's call); the
// page hears how far it has got now and then.
async function written(message, type, write) {
  const writer = new BlobWriter(type, message.crc, !!message.chunks);
  let reported = Date.now();
  let part = null;  // of the plot gone through, where the core says
  const report = () => {
    const now = Date.now();
    if (now - reported >= 100) {
      reported = now;
      postMessage({ id: message.id, progress: writer.size, part });
    }
  };
  onPiece = (piece) => {
    writer.write(piece);
    report();
  };
  onProgress = (done, total) => {
    part = total > 0 ? done / total : null;
    report();
  };
  try {
    const failure = await withBytes(message.file, write);
    if (failure) return { failure };
    const result = writer.finish();
    return { result, transfer: result.chunks ? result.chunks.map((chunk) => chunk.buffer) : [] };
  } finally {
    onPiece = null;
    onProgress = null;
  }
}

async function answer(message) {
  switch (message.op) {
    case "summary": {
      const text = await withBytes(message.file, (data, size) => core.summary(data, size, message.separator));
      if (text.startsWith("!")) return { failure: text.slice(1) };
      const lines = text.split("\n").filter((line) => line !== "");
      const noRecords = lines[lines.length - 1] === "?no-records";
      return { result: { texts: noRecords ? lines.slice(0, -1) : lines, noRecords } };
    }
    case "convert":
      return written(message, "application/dxf", (data, size) =>
        core.convert(data, size, message.font, message.declare, message.utf8));
    case "svg":
      return written(message, "image/svg+xml", (data, size) => core.svg(data, size, message.font));
    case "picture":
      return written(message, message.format === "pdf" ? "application/pdf" : "image/png", (data, size) =>
        core.picture(data, size, message.font, message.format, !!message.black, message.title || ""));
    case "view": {
      let drawing = null;
      onView = (numbers, texts) => (drawing = { numbers, texts: texts.split("\n") });
      try {
        const failure = await withBytes(message.file, (data, size) =>
          core.view(data, size, message.font, message.budget || 0));
        if (failure) return { failure };
        return { result: drawing, transfer: [drawing.numbers.buffer] };
      } finally {
        onView = null;
      }
    }
    case "gerber": {
      const made = await withBytes(message.file, (data, size) => core.gerber(data, size, message.font, message.name));
      if (made.startsWith("!")) return { failure: made.slice(1) };
      const [leftOut, ...parts] = made.split("\0");
      const encoder = new TextEncoder();
      const files = [];
      for (let i = 0; i + 1 < parts.length; i += 2) {
        const bytes = encoder.encode(parts[i + 1]);
        files.push({ name: parts[i], blob: new Blob([bytes]), size: bytes.length, crc: crcUpdate(0, bytes) });
      }
      return { result: { files, textsLeftOut: Number(leftOut) } };
    }
    case "crc": {
      let crc = 0;
      for (let at = 0; at < message.file.size; at += SLICE) {
        crc = crcUpdate(crc, new Uint8Array(await message.file.slice(at, at + SLICE).arrayBuffer()));
      }
      return { result: crc };
    }
    default:
      return { failure: "error unknown request " + message.op };
  }
}

async function handle(message) {
  let reply;
  try {
    reply = await answer(message);
  } catch (error) {
    // Memory the browser would not give, or a fault of the module's own.
    reply = { failure: error instanceof Unreadable ? "unreadable" : error instanceof RangeError || /memory/i.test(String(error)) ? "memory" : "error " + error };
  }
  const transfer = reply.transfer || [];
  delete reply.transfer;
  postMessage(Object.assign({ id: message.id, heap: core.HEAPU8.length }, reply), transfer);
}

// One request at a time: the page sends the next only after the answer.
async function next() {
  if (busy || !core) return;
  busy = true;
  while (waiting.length) await handle(waiting.shift());
  busy = false;
}

onmessage = (event) => {
  waiting.push(event.data);
  next();
};

QuernelCore({
  onPiece: (piece) => onPiece(piece),
  onProgress: (done, total) => onProgress && onProgress(done, total),
  onView: (numbers, texts) => onView(numbers, texts),
}).then((module) => {
  core = module;
  postMessage({
    ready: true,
    fonts: core.fontNames().split("\n").filter((name) => name !== ""),
    palette: core.palette().trim().split(" "),
    pictures: core.pictures().split("\n").filter((name) => name !== ""),
    largest: core.largestPlotFile(),
  });
  next();
});
