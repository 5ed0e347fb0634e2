// The painter: a worker of its own that keeps the drawings of the views (the
// numbers the core's view call writes) and paints them into an
// OffscreenCanvas, so that no drawing, however large, stops the page.
// Messages from the page:
//   {op: "palette", inks: {white: [...], black: [...]}}   "#rrggbb" by ACI colour
//   {op: "drawing", key, numbers, texts}
//   {op: "forget", key}
//   {op: "paint", id, key, width, height, scale, x, y, paper, hidden}
//       pixels: x, y is where the view box's top left corner lands; scale
//       is pixels per millimetre; hidden lists the layers not painted
//   {op: "png", id, key, longest, paper}   the whole drawing, longest side in pixels
// Answers: {id, bitmap} (an ImageBitmap), {id, blob}, {id, missing} when the
// drawing is not held, {id, superseded} when a newer paint of the same view
// came before this one was done. A paint yields every few milliseconds, and
// a newer one of its view ends it there.
"use strict";

const drawings = new Map();
let held = 0;
const HOLD = 24 << 20;  // numbers kept in all, the oldest view's dropped first
let inks = null;
const queue = [];
let running = false;
const latest = new Map();  // view key: the id of its newest paint

// The capitals' height to the face's size, as the core's pictures take it.
const CAPITALS = 0.729;
const FACES = "DejaVu Sans, Liberation Sans, sans-serif";
const SLICE_MS = 12;

function keep(key, drawing) {
  forget(key);
  drawings.set(key, drawing);
  held += drawing.numbers.length;
  for (const [other, old] of drawings) {
    if (held <= HOLD || other === key) break;
    drawings.delete(other);
    held -= old.numbers.length;
  }
}
function forget(key) {
  const old = drawings.get(key);
  if (old) {
    held -= old.numbers.length;
    drawings.delete(key);
  }
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

// Paints the drawing with screen = ((mx - minX) * scale + x, (maxY - my) * scale + y).
// Returns false where a newer paint of the same view ended it.
async function paint(context, drawing, scale, x, y, paper, hidden, stillWanted) {
  const n = drawing.numbers;
  const ink = inks[paper] || inks.white;
  const minX = n[0];
  const maxY = n[3];
  const ox = x - minX * scale;
  const oy = y + maxY * scale;
  context.fillStyle = paper === "black" ? "#000000" : "#ffffff";
  context.fillRect(0, 0, context.canvas.width, context.canvas.height);
  context.lineWidth = 1;
  context.lineJoin = "round";
  context.lineCap = "round";
  const layers = n[6];
  let at = 7 + 2 * layers;
  let text = layers;  // the texts start with the layers' names
  let started = performance.now();
  // Consecutive shapes of one colour and one kind go into one path.
  let path = null;
  let pathColour = -1;
  let pathFill = false;
  const flush = () => {
    if (!path) return;
    if (pathFill) {
      context.fillStyle = ink[pathColour];
      context.fill(path, "nonzero");
    } else {
      context.strokeStyle = ink[pathColour];
      context.stroke(path);
    }
    path = null;
  };
  const ring = (target, closed) => {
    const count = n[at++];
    if (!target) {
      at += 2 * count;
      return;
    }
    for (let i = 0; i < count; ++i) {
      const px = ox + n[at] * scale;
      const py = oy - n[at + 1] * scale;
      at += 2;
      if (i === 0) target.moveTo(px, py);
      else target.lineTo(px, py);
    }
    if (count === 1) target.lineTo(ox + n[at - 2] * scale, oy - n[at - 1] * scale);
    if (closed) target.closePath();
  };
  while (at < n.length) {
    const kind = n[at];
    const colour = n[at + 1];
    const shown = !hidden.has(n[at + 2]);
    at += 3;
    if (kind === 3) {
      const [tx, ty, height, rotation, width] = [n[at], n[at + 1], n[at + 2], n[at + 3], n[at + 4]];
      at += 5;
      const size = (height / CAPITALS) * scale;
      if (shown && size >= 0.5) {
        flush();
        const characters = drawing.texts[text];
        context.save();
        context.setTransform(1, 0, 0, 1, ox + tx * scale, oy - ty * scale);
        context.rotate((-rotation * Math.PI) / 180);
        context.scale((width * size) / 100, size / 100);
        context.font = "100px " + FACES;
        context.fillStyle = ink[colour];
        context.fillText(characters, 0, 0);
        context.restore();
      }
      ++text;
    } else if (!shown) {
      const rings = kind === 0 ? n[at++] : 1;
      for (let r = 0; r < rings; ++r) ring(null, false);
    } else {
      const fill = kind === 0;
      if (!path || colour !== pathColour || fill !== pathFill) {
        flush();
        path = new Path2D();
        pathColour = colour;
        pathFill = fill;
      }
      if (fill) {
        const rings = n[at++];
        for (let r = 0; r < rings; ++r) ring(path, true);
      } else {
        ring(path, kind === 2);
      }
    }
    if (performance.now() - started > SLICE_MS) {
      flush();
      await pause();
      if (!stillWanted()) return false;
      started = performance.now();
    }
  }
  flush();
  return true;
}

// The face of the texts, loaded before the first paint, so that no paint
// shows a stand-in face that a later one replaces.
let faces = null;
function facesLoaded() {
  if (!faces) faces = self.fonts && self.fonts.load ? self.fonts.load("100px " + FACES).catch(() => null) : null;
  return faces;
}

async function run(message) {
  const drawing = drawings.get(message.key);
  if (!drawing) return { missing: true };
  await facesLoaded();
  if (message.op === "paint") {
    const canvas = new OffscreenCanvas(Math.max(1, message.width), Math.max(1, message.height));
    const done = await paint(canvas.getContext("2d"), drawing, message.scale, message.x, message.y, message.paper,
                             new Set(message.hidden || []), () => latest.get(message.key) === message.id);
    if (!done) return { superseded: true };
    const bitmap = canvas.transferToImageBitmap();
    return { bitmap, transfer: [bitmap] };
  }
  // The whole view box, its longest side given.
  const n = drawing.numbers;
  const width = n[2] - n[0];
  const height = n[3] - n[1];
  const scale = message.longest / Math.max(width, height);
  const canvas = new OffscreenCanvas(Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale)));
  await paint(canvas.getContext("2d"), drawing, scale, 0, 0, message.paper, new Set(message.hidden || []), () => true);
  return { blob: await canvas.convertToBlob({ type: "image/png" }) };
}

async function next() {
  if (running) return;
  running = true;
  while (queue.length) {
    const message = queue.shift();
    if (message.op === "paint" && latest.get(message.key) !== message.id) {
      postMessage({ id: message.id, superseded: true });
      continue;
    }
    let reply;
    try {
      reply = await run(message);
    } catch (error) {
      reply = { failure: "error " + error };
    }
    const transfer = reply.transfer || [];
    delete reply.transfer;
    postMessage(Object.assign({ id: message.id }, reply), transfer);
  }
  running = false;
}

onmessage = (event) => {
  const message = event.data;
  switch (message.op) {
    case "palette":
      inks = message.inks;
      return;
    case "drawing":
      keep(message.key, { numbers: message.numbers, texts: message.texts });
      return;
    case "forget":
      forget(message.key);
      return;
    case "paint":
      latest.set(message.key, message.id);
      break;
    default:
      break;
  }
  queue.push(message);
  next();
};
