// The page's worker: the core's WebAssembly module (above) runs here, so that
// a large plot never stops the page. Messages from the page:
//   {op: "open", id, file, bytes}      keeps a file's bytes under its number
//   {op: "summary", id, file, separator}
//   {op: "convert", id, file, font, declare, utf8}
//   {op: "svg", id, file, font, budget}  budget 0: the whole drawing
//   {op: "gerber", id, file, font, name}  the Gerber files: {files: [{name, text}], textsLeftOut}
//   {op: "close", file}
// Each answer carries the request's id: {id, result} or {id, failure};
// a conversion reports {id, progress: bytes written} on the way.
"use strict";

const files = new Map();
const waiting = [];
let core = null;
let pieces = [];
let written = 0;
let reported = 0;
let current = 0;

// Runs work(pointer, size) on a copy of the file's bytes in the module's memory.
function withBytes(file, work) {
  const bytes = files.get(file);
  const pointer = core._malloc(Math.max(1, bytes.length));
  if (!pointer) throw new RangeError("no memory");
  core.HEAPU8.set(bytes, pointer);
  try {
    return work(pointer, bytes.length);
  } finally {
    core._free(pointer);
  }
}

function answer(message) {
  switch (message.op) {
    case "open":
      files.set(message.file, new Uint8Array(message.bytes));
      return { result: true };
    case "close":
      files.delete(message.file);
      return null;
    case "summary": {
      const text = withBytes(message.file, (data, size) => core.summary(data, size, message.separator));
      if (text.startsWith("!")) return { failure: text.slice(1) };
      const lines = text.split("\n").filter((line) => line !== "");
      const noRecords = lines[lines.length - 1] === "?no-records";
      return { result: { texts: noRecords ? lines.slice(0, -1) : lines, noRecords } };
    }
    case "convert": {
      pieces = [];
      written = 0;
      reported = Date.now();
      current = message.id;
      const failure = withBytes(message.file, (data, size) =>
        core.convert(data, size, message.font, message.declare, message.utf8));
      const blob = new Blob(pieces, { type: "application/dxf" });
      pieces = [];
      return failure ? { failure } : { result: blob };
    }
    case "svg": {
      const text = withBytes(message.file, (data, size) => core.svg(data, size, message.font, message.budget || 0));
      if (text.startsWith("!")) return { failure: text.slice(1) };
      const partial = text.startsWith("~");
      return { result: { blob: new Blob([partial ? text.slice(1) : text], { type: "image/svg+xml" }), partial } };
    }
    case "gerber": {
      const made = withBytes(message.file, (data, size) => core.gerber(data, size, message.font, message.name));
      if (made.startsWith("!")) return { failure: made.slice(1) };
      const [leftOut, ...parts] = made.split("\0");
      const files = [];
      for (let i = 0; i + 1 < parts.length; i += 2) files.push({ name: parts[i], text: parts[i + 1] });
      return { result: { files, textsLeftOut: Number(leftOut) } };
    }
    default:
      return { failure: "error unknown request " + message.op };
  }
}

function handle(message) {
  let reply;
  try {
    reply = answer(message);
  } catch (error) {
    // Memory the browser would not give, or a fault of the module's own.
    reply = { failure: error instanceof RangeError || /memory/i.test(String(error)) ? "memory" : "error " + error };
  }
  if (reply) postMessage(Object.assign({ id: message.id }, reply));
}

onmessage = (event) => {
  if (core) handle(event.data);
  else waiting.push(event.data);
};

QuernelCore({
  onPiece(piece) {
    pieces.push(piece);
    written += piece.length;
    const now = Date.now();
    if (now - reported >= 100) {
      reported = now;
      postMessage({ id: current, progress: written });
    }
  },
}).then((module) => {
  core = module;
  postMessage({
    ready: true,
    fonts: core.fontNames().split("\n").filter((name) => name !== ""),
    largest: core.largestPlotFile(),
  });
  for (const message of waiting.splice(0)) handle(message);
});
