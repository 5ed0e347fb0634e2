// The page: files in, summaries and drawings shown, downloads out. Every
// rule of the conversion is in the WebAssembly core, run by the workers;
// the drawings are painted by a worker of their own.
"use strict";
(() => {
  const TEXTS = {
    ru: {
      title: "Конвертор файлов PLT → DXF",
      note: "Файлы не покидают компьютер: страница преобразует их сама, без сети.",
      drop: "Перетащите файлы .plt или папки с ними в любое место страницы или",
      choose: "Выберите файлы…",
      font: "Шрифт:",
      fontHint: "Стиль текста в DXF файле",
      remembered: "Язык, шрифт и фон рисунка запоминаются в этом браузере.",
      notRemembered: "Этот браузер не даёт странице запомнить язык, шрифт и фон.",
      dropHere: "Отпустите: файлы и папки будут открыты",
      all: "Все файлы одним архивом:",
      clear: "Убрать все файлы",
      remove: "Убрать",
      removeHint: "Убрать файл со страницы",
      fit: "Целиком",
      paper: "Чёрный фон",
      layers: "Слои",
      allLayers: "Все",
      noLayers: "Ни одного",
      colour: (aci) => "Цвет " + aci,
      language: "English",
      reading: "читается…",
      queued: "ждёт очереди…",
      converting: "преобразуется…",
      written: (mb) => "записано " + mb + " МБ",
      writtenPart: (mb, percent) => "записано " + mb + " МБ, файл пройден на " + percent + " %",
      noPicture: "Рисунка нет: в файле нечего рисовать.",
      tooLarge: "Чертёж слишком велик для просмотра: он не уложился в предел точек просмотра.",
      drawing: "рисуется…",
      partial: "Файл велик: здесь показана его часть; SVG для загрузки — весь чертёж.",
      short: (size, least) =>
        "Это не файл PLT: его размер " + size + " Байт, а заголовок файла PLT занимает не меньше " + least + " Байт.",
      large: "Это не файл PLT: он больше 1 ГБайт.",
      limit: (mb, what = "DXF") => what + " вышел бы больше " + mb + " МБ; такой файл не записывается.",
      memory: "Браузеру не хватило памяти для этого файла.",
      unreadable: "Не удалось прочитать файл.",
      noRecords: "В файле нет записей чертежа: это файл PLT редактора PC-CARDS или PC-CAPS?",
      noPlots: (folder) => "В папке «" + folder + "» нет файлов .plt.",
      error: (text) => "Ошибка: " + text,
      zipping: (name) => name + ": преобразуется…",
      zipped: (count) => "в архиве файлов: " + count,
      noLetters: "В Gerber этой страницы нет текстов: у неё нет контуров букв. Тексты пишет plt2dxf --to gerber.",
    },
    en: {
      title: "PLT to DXF converter",
      note: "Your files never leave this computer: the page converts them itself, without the network.",
      drop: "Drop .plt files or folders holding them anywhere on the page, or",
      choose: "Choose files…",
      font: "Font:",
      fontHint: "Text style in the DXF file",
      remembered: "The language, the font and the paper are remembered in this browser.",
      notRemembered: "This browser does not let the page remember the language, the font and the paper.",
      dropHere: "Drop to open the files and folders",
      all: "All files in one zip:",
      clear: "Remove all files",
      remove: "Remove",
      removeHint: "Remove the file from the page",
      fit: "Fit",
      paper: "Black paper",
      layers: "Layers",
      allLayers: "All",
      noLayers: "None",
      colour: (aci) => "Colour " + aci,
      language: "Русский",
      reading: "reading…",
      queued: "waiting in the queue…",
      converting: "converting…",
      written: (mb) => mb + " MB written",
      writtenPart: (mb, percent) => mb + " MB written, " + percent + " % of the plot gone through",
      noPicture: "No picture: the file has nothing to draw.",
      tooLarge: "The drawing is too large to preview: it did not fit in the view's bound of points.",
      drawing: "drawing…",
      partial: "A large file: part of it is shown here; the SVG download holds the whole drawing.",
      short: (size, least) =>
        "Not a plot file: it has " + size + " bytes, and a plot file header takes at least " + least + ".",
      large: "Not a plot file: it is larger than 1 GiB.",
      limit: (mb, what = "DXF") => "The " + what + " would exceed " + mb + " MB; nothing is written.",
      memory: "The browser ran out of memory for this file.",
      unreadable: "The file could not be read.",
      noRecords: "No drawing records; is this a plot file of PC-CARDS or PC-CAPS?",
      noPlots: (folder) => "The folder “" + folder + "” holds no .plt files.",
      error: (text) => "Error: " + text,
      zipping: (name) => name + ": converting…",
      zipped: (count) => count + " files in the zip",
      noLetters: "The page's Gerber has no texts: it has no letter outlines. plt2dxf --to gerber writes them.",
    },
  };
  // The summary's lines are plt2dxf's --info texts, fixed and Russian; in
  // English each is shown with the English label in place of the Russian
  // one, by the line's place (its value kept as the core wrote it).
  const SUMMARY_LABELS = [
    [/^Редактор /, "Editor "],
    [/^Размер файла (.*) Байт$/, "File size $1 bytes"],
    null, null, null, null,  // the extents hold no Russian
    [/^Число линий /, "Lines "],
    [/^Число окружностей /, "Circles "],
    [/^Число {2}дуг /, "Arcs "],
    [/^Число прямоугольников /, "Rectangles "],
    [/^Число прямоуг\. с заполнением /, "Filled rectangles "],
    [/^Число точек /, "Points "],
    [/^Число текстовых записей /, "Texts "],
    [/^Число полигонов /, "Polygons "],
  ];
  function summaryLine(line, index) {
    const label = SUMMARY_LABELS[index];
    return language === "en" && label ? line.replace(label[0], label[1]) : line;
  }

  // What the page remembers: the language, the font and the paper.
  const stored = (() => {
    try {
      const probe = "quernel.probe";
      localStorage.setItem(probe, "1");
      localStorage.removeItem(probe);
      return localStorage;
    } catch {
      return null;
    }
  })();
  const recall = (key, fallback) => (stored && stored.getItem("quernel." + key)) ?? fallback;
  const remember = (key, value) => stored && stored.setItem("quernel." + key, value);

  let language = recall("language", "ru") === "en" ? "en" : "ru";
  const text = (key, ...args) => {
    const entry = TEXTS[language][key];
    return typeof entry === "function" ? entry(...args) : entry;
  };

  // The decimal separator of the browser's language (its default locale), as
  // the window takes the system's.
  const separator = new Intl.NumberFormat().formatToParts(1.5).find((part) => part.type === "decimal")?.value || ".";

  // A failure of the core, as its code ("short 5 13", "limit 64", ...).
  class Failure extends Error {
    constructor(code) {
      super(code);
      this.code = code;
    }
  }
  class Cancelled extends Error {}

  // --- The workers -------------------------------------------------------
  // A few workers take the jobs of a queue, the file's bytes coming with
  // each job: a slow file holds one worker, never the others. Summaries go
  // first, then downloads, then drawings; a drawing that runs while a newer
  // job waits is stopped (its worker ended and a fresh one started) and
  // comes again later.
  const coreSource = document.getElementById("worker-source").textContent;
  const coreUrl = URL.createObjectURL(new Blob([coreSource], { type: "text/javascript" }));
  const painterUrl = URL.createObjectURL(
    new Blob([document.getElementById("painter-source").textContent], { type: "text/javascript" }));
  const WORKERS = Math.max(2, Math.min(3, (navigator.hardwareConcurrency || 2) - 1));
  // A worker whose memory grew past this is ended after its job, so that the
  // memory of one large file goes back to the system.
  const LARGE_HEAP = 256 << 20;
  const PRIORITY = { summary: 0, convert: 1, svg: 1, picture: 1, gerber: 1, crc: 1, view: 2 };
  const jobs = [];  // waiting, in order of arrival
  const workers = [];
  let largest = Infinity;
  let palette = null;
  let pictures = [];  // the picture formats the core writes, by --to's names
  let announceReady;
  const ready = new Promise((resolve) => (announceReady = resolve));

  function startWorker() {
    const worker = { thread: new Worker(coreUrl), ready: false, job: null };
    worker.thread.onmessage = (event) => hear(worker, event.data);
    workers.push(worker);
    return worker;
  }
  function endWorker(worker) {
    worker.thread.terminate();
    workers.splice(workers.indexOf(worker), 1);
  }
  function hear(worker, message) {
    if (message.ready) {
      worker.ready = true;
      if (!palette) {
        largest = message.largest;
        pictures = message.pictures;
        palette = { white: message.palette.slice(0, 256), black: message.palette.slice(256) };
        painter.postMessage({ op: "palette", inks: palette });
        const list = document.getElementById("fonts");
        for (const name of message.fonts) list.append(new Option(name, name));
        announceReady();
      }
      dispatch();
      return;
    }
    const job = worker.job;
    if (!job || message.id !== job.id) return;
    if ("progress" in message) {
      if (job.onProgress) job.onProgress(message.progress, message.part);
      return;
    }
    worker.job = null;
    if (message.heap > LARGE_HEAP) {
      endWorker(worker);
      startWorker();
    }
    if ("failure" in message) job.reject(new Failure(message.failure));
    else job.resolve(message.result);
    dispatch();
  }
  let nextId = 1;
  // A job for the workers: {op, file, ...}; its promise is its answer.
  function ask(message, owner = null, onProgress = null) {
    // A newer drawing of a file (another font) takes the place of one that waits.
    if (message.preview && owner) {
      const older = jobs.findIndex((job) => job.owner === owner && job.message.preview);
      if (older >= 0) jobs.splice(older, 1)[0].reject(new Cancelled());
    }
    return new Promise((resolve, reject) => {
      jobs.push({ id: nextId++, message, owner, onProgress, resolve, reject, priority: PRIORITY[message.op],
                  serial: owner ? owner.serial : 0 });
      dispatch();
    });
  }
  function dispatch() {
    while (jobs.length) {
      let best = 0;
      for (let i = 1; i < jobs.length; ++i) if (jobs[i].priority < jobs[best].priority) best = i;
      const job = jobs[best];
      let worker = workers.find((w) => w.ready && !w.job);
      if (!worker) {
        // A drawing gives way to a newer job of another kind, to the
        // drawing of a file added after its own, or to a newer drawing of
        // its own file; a worker still starting takes the job soon enough.
        if (workers.some((w) => !w.ready)) return;
        const yields = (running) => running.priority === PRIORITY.view && running.id < job.id &&
          (job.priority < PRIORITY.view || job.serial > running.serial ||
           (job.owner === running.owner && job.message.preview && running.message.preview));
        const drawingWorker = workers.find((w) => w.job && yields(w.job));
        if (!drawingWorker) return;
        const stopped = drawingWorker.job;
        endWorker(drawingWorker);
        startWorker();
        stopped.id = nextId++;
        jobs.push(stopped);
        return;  // the fresh worker takes the job when it is ready
      }
      jobs.splice(best, 1);
      worker.job = job;
      worker.thread.postMessage(Object.assign({ id: job.id }, job.message));
    }
  }
  // The jobs of a file removed from the page: the waiting ones dropped, a
  // running drawing stopped.
  function cancelJobs(owner) {
    for (let i = jobs.length - 1; i >= 0; --i) {
      if (jobs[i].owner === owner) jobs.splice(i, 1)[0].reject(new Cancelled());
    }
    for (const worker of [...workers]) {
      if (worker.job && worker.job.owner === owner && worker.job.priority === PRIORITY.view) {
        const job = worker.job;
        endWorker(worker);
        startWorker();
        job.reject(new Cancelled());
      }
    }
  }
  for (let i = 0; i < WORKERS; ++i) startWorker();

  // The painter: one worker that holds the views' drawings and paints them.
  const painter = new Worker(painterUrl);
  const paints = new Map();
  let nextPaint = 1;
  painter.onmessage = (event) => {
    const request = paints.get(event.data.id);
    if (!request) return;
    paints.delete(event.data.id);
    request(event.data);
  };
  const askPainter = (message, transfer = []) =>
    new Promise((resolve) => {
      const id = nextPaint++;
      paints.set(id, resolve);
      painter.postMessage(Object.assign({ id }, message), transfer);
    });

  const VARIANTS = {
    dxf: { declare: false, utf8: false },
    declare: { declare: true, utf8: false },
    utf8: { declare: true, utf8: true },
  };
  const convert = (file, font, options, owner = null, onProgress = null, crc = false) =>
    ask({ op: "convert", file, font, declare: !!options.declare, utf8: !!options.utf8, crc }, owner, onProgress);
  // The whole picture (a download), as plt2dxf draws it.
  const picture = (file, font, owner = null, crc = false, onProgress = null) =>
    ask({ op: "svg", file, font, crc }, owner, onProgress);
  // The view: at most this many points and text bytes, so that it is
  // painted in a moment; a larger drawing is shown in part.
  const VIEW_BUDGET = 1000000;
  const summary = (file, owner) => ask({ op: "summary", file, separator }, owner);

  function describe(failure) {
    const code = failure instanceof Failure ? failure.code : "error " + failure;
    const [kind, ...rest] = code.split(" ");
    switch (kind) {
      case "short":
        return text("short", rest[0], rest[1]);
      case "large":
        return text("large");
      case "limit":  // "limit <MB>" of a DXF, "limit <MB> <format>" of a picture
        return text("limit", rest[0].replace(".", separator), ...rest.slice(1));
      case "memory":
        return text("memory");
      case "unreadable":
        return text("unreadable");
      case "no-picture":
        return text("noPicture");
      default:
        return text("error", code.slice(kind.length + 1));
    }
  }

  // --- Scripts' own access -----------------------------------------------
  const asBlob = (bytes) => new Blob([bytes instanceof Uint8Array || bytes instanceof ArrayBuffer ? bytes
                                                                                                   : new Uint8Array(bytes)]);
  const asError = (failure) => (failure instanceof Failure ? new Error(failure.code) : failure);
  const scripted = (work) => work.catch((failure) => Promise.reject(asError(failure)));
  window.quernel = {
    convert: (bytes, font = "romans", options = {}) =>
      scripted(ask({ op: "convert", file: asBlob(bytes), font, declare: !!options.declare, utf8: !!options.utf8,
                     chunks: true }).then(({ chunks, size }) => {
        const document = new Uint8Array(size);
        let at = 0;
        for (const chunk of chunks) {
          document.set(chunk, at);
          at += chunk.length;
        }
        return document;
      })),
    summary: (bytes) => scripted(summary(asBlob(bytes)).then((result) => result.texts)),
    // A document's chunks as they come from the worker, not put into a Blob
    // and read back from it.
    svg: (bytes, font = "romans") =>
      scripted(ask({ op: "svg", file: asBlob(bytes), font, chunks: true }).then(({ chunks }) => {
        const decoder = new TextDecoder();
        let text = "";
        for (const chunk of chunks) text += decoder.decode(chunk, { stream: true });
        return text + decoder.decode();
      })),
    fonts: async () => (await ready, [...document.getElementById("fonts").options].map((option) => option.value)),
  };

  // --- Names -------------------------------------------------------------
  // A name the systems the files go to all take: no folder separators or
  // characters Windows refuses, no control characters, no dots or spaces at
  // either end, no device name; single downloads and zip entries alike.
  const DEVICES = /^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\..*)?$/i;
  function safeName(name) {
    let safe = name.replace(/[\u0000-\u001f\u007f<>:"/\\|?*]/g, "_").replace(/^[\s.]+|[\s.]+$/g, "");
    if (DEVICES.test(safe)) safe = "_" + safe;
    return safe || "_";
  }
  // A folder path as zip entries keep it: each part safe, "." and ".." gone.
  function safePath(path) {
    const parts = path.split(/[/\\]/).filter((part) => part !== "" && part !== "." && part !== "..");
    return parts.map(safeName).join("/");
  }
  function baseName(name) {
    return name.replace(/\.[^./\\]*$/, "") || name;
  }

  // --- Files on the page -------------------------------------------------
  const entries = [];  // {name, path, file, article, status, failed, warning, words}
  const fontInput = document.getElementById("font");
  fontInput.value = recall("font", "romans");
  const currentFont = () => fontInput.value;
  let paper = recall("paper", "white") === "black" ? "black" : "white";

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  // The message beside a file's name, as a function of the language, so
  // that the switch rewords it.
  function setStatus(entry, words, kind = "") {
    entry.words = words;
    entry.statusKind = kind;
    showStatus(entry);
  }
  function showStatus(entry) {
    const message = entry.words ? entry.words() : "";
    entry.status.textContent = message ? "— " + message : "";
    entry.status.className = "status " + entry.statusKind;
  }
  const quiet = (entry) =>
    entry.warning ? setStatus(entry, () => text("noRecords"), "warning") : setStatus(entry, null);
  const megabytes = (bytes) => (bytes / 1048576).toFixed(1).replace(".", separator);

  // A plot's Gerber files in one zip of the page's own, named after the
  // plot as plt2dxf names them; texts the page could not draw are said
  // beside the file.
  async function gerberZip(entry, crc) {
    const made = await ask({ op: "gerber", file: entry.file, font: currentFont(), name: baseName(entry.name) }, entry);
    if (made.textsLeftOut > 0) entry.noLetters = true;
    const blob = zip(made.files);
    return { blob, size: blob.size, crc: crc ? await ask({ op: "crc", file: blob }, entry) : 0 };
  }
  function output(entry, variant, onProgress, crc = false) {
    if (variant === "svg") return picture(entry.file, currentFont(), entry, crc, onProgress);
    if (variant === "png" || variant === "pdf") return corePicture(entry, variant, onProgress, crc);
    if (variant === "gerber") return gerberZip(entry, crc);
    return convert(entry.file, currentFont(), VARIANTS[variant], entry, onProgress, crc);
  }
  const EXTENSIONS = { dxf: ".dxf", declare: ".declare.dxf", utf8: ".utf8.dxf", svg: ".svg", png: ".png",
                       pdf: ".pdf", gerber: ".zip" };
  const outputName = (entry, variant) => safeName(baseName(entry.name)) + EXTENSIONS[variant];

  async function offer(entry, variant) {
    const progress = entry.article.querySelector("progress");
    setStatus(entry, () => text("converting"));
    progress.hidden = false;
    progress.removeAttribute("value");
    try {
      // The DXF's bytes written, and the share of the plot the converters
      // have gone through: the DXF's own size is known only at its end.
      const { blob } = await output(entry, variant, (bytes, part) => {
        if (part !== null && part !== undefined) {
          progress.max = 1;
          progress.value = part;
        }
        const percent = part === null || part === undefined ? null : Math.floor(part * 100);
        setStatus(entry, () => (percent === null ? text("written", megabytes(bytes))
                                                 : text("writtenPart", megabytes(bytes), percent)));
      });
      if (entry.removed) return;
      quiet(entry);
      if (variant === "gerber" && entry.noLetters) setStatus(entry, () => text("noLetters"), "warning");
      download(blob, outputName(entry, variant));
    } catch (failure) {
      if (failure instanceof Cancelled || entry.removed) return;
      setStatus(entry, () => describe(failure), "failure");
    } finally {
      progress.hidden = true;
    }
  }

  // --- Views -------------------------------------------------------------
  // A view shows its file's drawing in a canvas: the painter paints the
  // view's pixels and hands a bitmap back; meanwhile a zoom or a drag moves
  // and scales the last bitmap, so that the page answers at once.
  // view.zoom: scale in pixels per millimetre, x, y where the view box's top
  // left corner lands (CSS pixels).
  function viewSize(view) {
    return { width: view.clientWidth, height: view.clientHeight };
  }
  function fitView(view) {
    const entry = view.entry;
    if (!entry.box) return;
    const { width, height } = viewSize(view);
    const [minX, minY, maxX, maxY] = entry.box;
    const scale = Math.min(width / (maxX - minX), height / (maxY - minY));
    view.zoom = { scale, x: (width - (maxX - minX) * scale) / 2, y: (height - (maxY - minY) * scale) / 2 };
    place(view);
  }
  // The last bitmap drawn where the present zoom puts it, and a fresh
  // paint asked for.
  function place(view) {
    show(view);
    requestPaint(view);
  }
  function show(view) {
    const canvas = view.querySelector("canvas");
    const ratio = window.devicePixelRatio || 1;
    const { width, height } = viewSize(view);
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
    }
    const context = canvas.getContext("2d");
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.fillStyle = paper === "black" ? "#000" : "#fff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    const shown = view.shown;
    if (!shown || !view.zoom) return;
    const k = view.zoom.scale / shown.scale;
    context.setTransform(k, 0, 0, k, (view.zoom.x - shown.x * k) * ratio, (view.zoom.y - shown.y * k) * ratio);
    context.imageSmoothingEnabled = true;
    context.drawImage(shown.bitmap, 0, 0);
  }
  async function requestPaint(view) {
    const entry = view.entry;
    if (!entry.box || !view.zoom) return;
    const ratio = window.devicePixelRatio || 1;
    const { width, height } = viewSize(view);
    const zoom = { ...view.zoom };
    const reply = await askPainter({ op: "paint", key: entry.key, width: Math.round(width * ratio),
                                     height: Math.round(height * ratio), scale: zoom.scale * ratio,
                                     x: zoom.x * ratio, y: zoom.y * ratio, paper,
                                     hidden: [...entry.hiddenLayers] });
    if (reply.missing) {
      if (!entry.removed) showDrawing(entry);
      return;
    }
    if (!reply.bitmap) return;
    if (entry.removed) {
      reply.bitmap.close();
      return;
    }
    if (view.shown) view.shown.bitmap.close();
    // The bitmap is in device pixels: its own zoom is in device pixels too.
    view.shown = { bitmap: reply.bitmap, scale: zoom.scale * ratio, x: zoom.x * ratio, y: zoom.y * ratio };
    const shown = view.shown;
    shown.scale /= ratio;
    shown.x /= ratio;
    shown.y /= ratio;
    show(view);
    view.dataset.painted = String(Number(view.dataset.painted || 0) + 1);
  }
  function zoomAt(view, factor, px, py) {
    const zoom = view.zoom;
    if (!zoom) return;
    zoom.x = px - (px - zoom.x) * factor;
    zoom.y = py - (py - zoom.y) * factor;
    zoom.scale *= factor;
    place(view);
  }
  function wireView(view) {
    view.addEventListener("wheel", (event) => {
      event.preventDefault();
      const box = view.getBoundingClientRect();
      zoomAt(view, event.deltaY < 0 ? 1.25 : 0.8, event.clientX - box.left, event.clientY - box.top);
    }, { passive: false });
    let drag = null;
    view.addEventListener("pointerdown", (event) => {
      if (!view.zoom) return;
      drag = { x: event.clientX - view.zoom.x, y: event.clientY - view.zoom.y };
      view.setPointerCapture(event.pointerId);
      view.classList.add("moving");
    });
    view.addEventListener("pointermove", (event) => {
      if (!drag) return;
      view.zoom.x = event.clientX - drag.x;
      view.zoom.y = event.clientY - drag.y;
      place(view);
    });
    const stop = () => {
      drag = null;
      view.classList.remove("moving");
    };
    view.addEventListener("pointerup", stop);
    view.addEventListener("pointercancel", stop);
    // The keyboard's way: + and − zoom, 0 fits, the arrows move.
    view.addEventListener("keydown", (event) => {
      const { width, height } = viewSize(view);
      const moves = { ArrowLeft: [40, 0], ArrowRight: [-40, 0], ArrowUp: [0, 40], ArrowDown: [0, -40] };
      if (event.key === "+" || event.key === "=") zoomAt(view, 1.25, width / 2, height / 2);
      else if (event.key === "-") zoomAt(view, 0.8, width / 2, height / 2);
      else if (event.key === "0" || event.key === "Home") fitView(view);
      else if (moves[event.key] && view.zoom) {
        view.zoom.x += moves[event.key][0];
        view.zoom.y += moves[event.key][1];
        place(view);
      } else return;
      event.preventDefault();
    });
  }
  // Drawings are made when their file comes into sight, and again when the
  // font changes: a hundred files cost a hundred drawings only when scrolled through.
  const inSight = new Set();
  const sight = new IntersectionObserver((changes) => {
    for (const change of changes) {
      const entry = change.target.entry;
      if (change.isIntersecting) {
        inSight.add(entry);
        if (entry.drawnFont !== currentFont()) showDrawing(entry);
      } else {
        inSight.delete(entry);
      }
    }
  });
  let nextKey = 1;
  async function showDrawing(entry) {
    const view = entry.article.querySelector(".view");
    const font = currentFont();
    entry.drawnFont = font;
    const none = view.querySelector(".none");
    if (!entry.box) {
      none.hidden = false;
      entry.noneWords = () => text("drawing");
      none.textContent = entry.noneWords();
    }
    let drawing;
    try {
      drawing = await ask({ op: "view", file: entry.file, font, budget: VIEW_BUDGET, preview: true }, entry);
    } catch (failure) {
      if (failure instanceof Cancelled || entry.drawnFont !== font) return;
      entry.box = null;
      view.dataset.failed = "";
      entry.article.querySelector(".layers").hidden = true;
      none.hidden = false;
      entry.noneWords = () => describe(failure);
      none.textContent = entry.noneWords();
      return;
    }
    if (entry.drawnFont !== font || entry.removed) return;  // the font changed meanwhile
    const numbers = drawing.numbers;
    entry.article.querySelector(".partial").hidden = numbers[4] !== 0;
    if (numbers[5] === 0) {
      // Nothing drawn: either nothing to draw, or the bound reached before
      // the first shape (lists of packed tags that make none).
      const words = numbers[4] === 0 ? "tooLarge" : "noPicture";
      entry.box = null;
      entry.article.querySelector(".layers").hidden = true;
      entry.article.querySelector(".partial").hidden = true;
      entry.noneWords = () => text(words);
      none.hidden = false;
      none.textContent = entry.noneWords();
      view.dataset.empty = "";
      if (words === "tooLarge") view.dataset.tooLarge = "";
      return;
    }
    entry.noneWords = null;
    none.hidden = true;
    showLayers(entry, numbers, drawing.texts);
    const refit = !entry.box;
    entry.box = [numbers[0], numbers[1], numbers[2], numbers[3]];
    entry.key = nextKey++;
    painter.postMessage({ op: "drawing", key: entry.key, numbers, texts: drawing.texts }, [numbers.buffer]);
    if (refit || !view.zoom) fitView(view);
    else place(view);
    makePrintPicture(entry);
  }
  // The layer list: each layer that holds a shape, by its name in the
  // document, with its colour and a box that shows or hides it. A layer
  // hidden stays hidden when the drawing is made again (a new font).
  function showLayers(entry, numbers, texts) {
    const field = entry.article.querySelector(".layers");
    const list = field.querySelector(".layer-list");
    const hiddenNames = new Set([...entry.hiddenLayers].map((k) => entry.layerNames[k]));
    list.replaceChildren();
    entry.hiddenLayers = new Set();
    entry.layerNames = [];
    const count = numbers[6];
    for (let k = 0; k < count; ++k) {
      const name = texts[k];
      entry.layerNames.push(name);
      const colour = numbers[7 + 2 * k];
      if (!numbers[8 + 2 * k]) continue;  // no shape on it
      const box = Object.assign(document.createElement("input"), { type: "checkbox", checked: !hiddenNames.has(name) });
      box.dataset.layer = String(k);
      if (!box.checked) entry.hiddenLayers.add(k);
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.background = palette[paper === "black" ? "black" : "white"][colour];
      swatch.dataset.colour = String(colour);
      const label = document.createElement("label");
      label.append(box, swatch, Object.assign(document.createElement("span"), { className: "layer-name",
                                                                                textContent: name || "0" }));
      list.append(label);
    }
    // Shown from the start, so that nothing below moves when the drawing
    // comes; only a drawing without layers takes it away.
    field.hidden = list.children.length === 0;
  }
  function wireLayers(entry, view) {
    const field = entry.article.querySelector(".layers");
    field.addEventListener("change", (event) => {
      const k = Number(event.target.dataset.layer);
      if (event.target.checked) entry.hiddenLayers.delete(k);
      else entry.hiddenLayers.add(k);
      place(view);
    });
    field.addEventListener("click", (event) => {
      const how = event.target.dataset.layers;
      if (!how) return;
      for (const box of field.querySelectorAll("[data-layer]")) {
        box.checked = how === "all";
        if (box.checked) entry.hiddenLayers.delete(Number(box.dataset.layer));
        else entry.hiddenLayers.add(Number(box.dataset.layer));
      }
      place(view);
    });
  }

  // The whole drawing as a PNG, from the view's drawing: what printing
  // shows of each file, and the PNG download where the drawing is whole.
  async function makePrintPicture(entry) {
    const reply = await askPainter({ op: "png", key: entry.key, longest: 2048, paper: "white" });
    if (!reply.blob || entry.removed) return;
    const image = entry.article.querySelector(".print-picture");
    if (image.src) URL.revokeObjectURL(image.src);
    image.src = URL.createObjectURL(reply.blob);
  }
  // A PNG or PDF download: plt2dxf's picture (--to, --background), written
  // by the core.
  const corePicture = (entry, format, onProgress, crc) =>
    ask({ op: "picture", file: entry.file, font: currentFont(), format, black: paper === "black",
          title: entry.name, crc }, entry, onProgress);

  function removeEntry(entry) {
    entry.removed = true;
    cancelJobs(entry);
    sight.unobserve(entry.article.querySelector(".view"));
    inSight.delete(entry);
    if (entry.key) painter.postMessage({ op: "forget", key: entry.key });
    const view = entry.article.querySelector(".view");
    if (view.shown) view.shown.bitmap.close();
    const image = entry.article.querySelector(".print-picture");
    if (image.src) URL.revokeObjectURL(image.src);
    // The focus goes to the next file's button, or to the chooser.
    const index = entries.indexOf(entry);
    entries.splice(index, 1);
    const hadFocus = entry.article.contains(document.activeElement);
    entry.article.remove();
    if (hadFocus) {
      const next = entries[index] || entries[index - 1];
      (next ? next.article.querySelector("[data-remove]") : document.getElementById("choose")).focus();
    }
    updateAll();
  }

  let nextSerial = 1;
  // A file, path being its place in a dropped folder ("" for a file on its own).
  async function addFile(file, path = "") {
    const article = document.getElementById("file-template").content.firstElementChild.cloneNode(true);
    const entry = { name: file.name, path, file, article, status: article.querySelector(".status"), failed: true,
                    serial: nextSerial++, hiddenLayers: new Set(), layerNames: [] };
    article.querySelector(".name").textContent = path || file.name;
    article.querySelector("[data-remove]").addEventListener("click", () => removeEntry(entry));
    document.getElementById("list").append(article);
    entries.push(entry);
    updateAll();
    await ready;
    if (entry.removed) return;
    if (file.size > largest) {
      setStatus(entry, () => text("large"), "failure");
      article.dataset.done = "";
      return;
    }
    const progress = article.querySelector("progress");
    progress.hidden = false;
    setStatus(entry, () => text("reading"));
    try {
      const result = await summary(file, entry);
      const list = article.querySelector(".summary");
      entry.summary = result.texts;
      result.texts.forEach((line, i) =>
        list.append(Object.assign(document.createElement("li"), { textContent: summaryLine(line, i) })));
      entry.warning = result.noRecords;
      entry.failed = false;
      quiet(entry);
      article.querySelector(".body").hidden = false;
      // Only the pictures this build of the core writes are offered.
      for (const button of article.querySelectorAll("[data-picture]")) {
        if (!pictures.includes(button.dataset.get)) button.remove();
      }
      for (const button of article.querySelectorAll("[data-get]")) {
        button.addEventListener("click", () => offer(entry, button.dataset.get));
      }
      const view = article.querySelector(".view");
      view.entry = entry;
      wireView(view);
      wireLayers(entry, view);
      article.querySelector(".zoom").addEventListener("click", (event) => {
        const how = event.target.dataset.zoom;
        if (how === "fit") fitView(view);
        else if (how) zoomAt(view, how === "in" ? 1.25 : 0.8, view.clientWidth / 2, view.clientHeight / 2);
      });
      sight.observe(view);
    } catch (failure) {
      if (failure instanceof Cancelled || entry.removed) return;
      setStatus(entry, () => (failure instanceof Failure ? describe(failure) : text("unreadable")), "failure");
    } finally {
      progress.hidden = true;
      article.dataset.done = "";
      updateAll();
    }
  }
  function updateAll() {
    document.getElementById("all").hidden = !entries.some((entry) => !entry.failed);
    document.getElementById("clear").hidden = entries.length === 0;
  }
  // Files on their own, and folders' plot files: {file, path}.
  function addFiles(list) {
    for (const { file, path } of list) addFile(file, path);
  }

  // --- Dropping ----------------------------------------------------------
  const PLOT = /\.plt$/i;
  // Every entry of a folder: readEntries gives them a batch at a time.
  function readFolder(folder) {
    const reader = folder.createReader();
    const all = [];
    return new Promise((resolve, reject) => {
      const more = () =>
        reader.readEntries((batch) => {
          if (!batch.length) return resolve(all);
          all.push(...batch);
          more();
        }, reject);
      more();
    });
  }
  const entryFile = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
  // The plot files under a folder, in name order, with their paths from the
  // dropped folder on.
  async function walk(folder, found) {
    const children = (await readFolder(folder)).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const child of children) {
      if (child.isDirectory) await walk(child, found);
      else if (PLOT.test(child.name)) found.push({ file: await entryFile(child), path: child.fullPath.replace(/^\//, "") });
    }
  }
  // The same through the file system handles of Chromium, whose folder
  // entries cannot be read on a page opened from file://.
  async function walkHandle(folder, path, found) {
    const children = [];
    for await (const child of folder.values()) children.push(child);
    children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const child of children) {
      const childPath = path + "/" + child.name;
      if (child.kind === "directory") await walkHandle(child, childPath, found);
      else if (PLOT.test(child.name)) found.push({ file: await child.getFile(), path: childPath });
    }
  }
  async function dropped(transfer) {
    const items = [...(transfer.items || [])].filter((item) => item.kind === "file");
    if (!items.length) {
      addFiles([...transfer.files].map((file) => ({ file, path: "" })));
      return;
    }
    // What the items hold must be taken before the event ends.
    const taken = items.map((item) => ({
      entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
      handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null,
      file: item.getAsFile(),
    }));
    for (const { entry, handle, file } of taken) {
      if (entry && entry.isDirectory) {
        let found = [];
        try {
          await walk(entry, found);
        } catch {
          found = [];
          const directory = await handle;
          try {
            if (directory && directory.kind === "directory") await walkHandle(directory, directory.name, found);
          } catch {
            // What could be read is taken; an empty folder is said below.
          }
        }
        if (found.length) addFiles(found);
        else noPlots(entry.name);
      } else if (file) {
        addFiles([{ file, path: "" }]);
      }
    }
  }
  // A row that says a dropped folder gave nothing.
  function noPlots(folder) {
    const article = document.getElementById("file-template").content.firstElementChild.cloneNode(true);
    const entry = { name: folder, path: "", file: null, article, status: article.querySelector(".status"), failed: true };
    article.querySelector(".name").textContent = folder;
    article.querySelector("[data-remove]").addEventListener("click", () => removeEntry(entry));
    document.getElementById("list").append(article);
    entries.push(entry);
    setStatus(entry, () => text("noPlots", folder), "failure");
    article.dataset.done = "";
    updateAll();
  }
  // The whole page takes a drop; while files are dragged over it, it says so.
  const root = document.documentElement;
  let dragDepth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types || [])].includes("Files");
  window.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    ++dragDepth;
    root.classList.add("dragging");
  });
  window.addEventListener("dragover", (event) => {
    event.preventDefault();
    if (carriesFiles(event)) {
      event.dataTransfer.dropEffect = "copy";
      root.classList.add("dragging");
    }
  });
  window.addEventListener("dragleave", () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      root.classList.remove("dragging");
    }
  });
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    dragDepth = 0;
    root.classList.remove("dragging");
    if (event.dataTransfer) dropped(event.dataTransfer);
  });

  // --- A zip of stored entries ---------------------------------------------
  // Entries {name, blob, size, crc} as one zip: no compression, UTF-8 names,
  // no zip64 (a DXF above 4 GiB is past the page's limit), the documents'
  // Blobs in it as they are, never read back.
  function zip(files) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const now = new Date();
    const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    for (const { name, blob, size, crc } of files) {
      const nameBytes = encoder.encode(name);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);  // names in UTF-8
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, nameBytes.length, true);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint16(8, 0x0800, true);
      entry.setUint16(12, time, true);
      entry.setUint16(14, date, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, size, true);
      entry.setUint32(24, size, true);
      entry.setUint16(28, nameBytes.length, true);
      entry.setUint32(42, offset, true);
      parts.push(local, nameBytes, blob);
      central.push(entry, nameBytes);
      offset += 30 + nameBytes.length + size;
    }
    const size = central.reduce((sum, part) => sum + part.byteLength, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, size, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end], { type: "application/zip" });
  }
  // Several files of one name get "name (2).dxf" and so on in the zip.
  function uniqueNames(names) {
    const seen = new Map();
    return names.map((name) => {
      const key = name.toLowerCase();
      const count = (seen.get(key) || 0) + 1;
      seen.set(key, count);
      if (count === 1) return name;
      const dot = name.lastIndexOf(".");
      return name.slice(0, dot) + " (" + count + ")" + name.slice(dot);
    });
  }
  async function offerAll(variant) {
    const status = document.getElementById("all-status");
    const ok = entries.filter((entry) => !entry.failed);
    const files = [];
    const extension = { svg: ".svg", gerber: ".zip" }[variant] || ".dxf";
    const names = uniqueNames(ok.map((entry) => {
      const folder = entry.path.includes("/") ? safePath(entry.path.slice(0, entry.path.lastIndexOf("/"))) : "";
      return (folder ? folder + "/" : "") + safeName(baseName(entry.name)) + extension;
    }));
    let zipWords = null;
    const showZip = () => (status.textContent = zipWords ? zipWords() : "");
    document.getElementById("all").showZip = showZip;
    for (let i = 0; i < ok.length; ++i) {
      const name = ok[i].path || ok[i].name;
      zipWords = () => text("zipping", name);
      showZip();
      try {
        const { blob, size, crc } = await output(ok[i], variant, null, true);
        files.push({ name: names[i], blob, size, crc });
      } catch (failure) {
        if (!(failure instanceof Cancelled) && !ok[i].removed) setStatus(ok[i], () => describe(failure), "failure");
      }
    }
    zipWords = () => text("zipped", files.length);
    showZip();
    if (files.length) {
      download(zip(files), { dxf: "quernel-dxf.zip", declare: "quernel-declare.zip", utf8: "quernel-utf8.zip",
                             svg: "quernel-svg.zip", gerber: "quernel-gerber.zip" }[variant]);
    }
  }

  // --- Controls ----------------------------------------------------------
  const input = document.getElementById("files");
  document.getElementById("choose").addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    addFiles([...input.files].map((file) => ({ file, path: "" })));
    input.value = "";
  });
  for (const button of document.querySelectorAll("[data-zip]")) {
    button.addEventListener("click", () => offerAll(button.dataset.zip));
  }
  document.getElementById("clear").addEventListener("click", () => {
    for (const entry of [...entries]) removeEntry(entry);
    document.getElementById("all-status").textContent = "";
    document.getElementById("choose").focus();
  });
  let fontTimer = 0;
  fontInput.addEventListener("input", () => {
    remember("font", fontInput.value);
    clearTimeout(fontTimer);
    fontTimer = setTimeout(() => inSight.forEach(showDrawing), 300);
  });
  // The paper of every view: white or black, colour 7 in its opposite.
  document.getElementById("list").addEventListener("click", (event) => {
    if (!event.target.matches("[data-paper]")) return;
    paper = paper === "black" ? "white" : "black";
    remember("paper", paper);
    showPaper();
  });
  function showPaper() {
    root.classList.toggle("black-paper", paper === "black");
    for (const button of document.querySelectorAll("[data-paper]")) button.setAttribute("aria-pressed", paper === "black");
    for (const swatch of document.querySelectorAll(".swatch")) {
      swatch.style.background = palette[paper === "black" ? "black" : "white"][swatch.dataset.colour];
    }
    for (const view of document.querySelectorAll(".file .view")) if (view.entry && view.zoom) place(view);
  }

  function translate() {
    document.documentElement.lang = language;
    const texts = (scope) => {
      for (const element of scope.querySelectorAll("[data-text]")) element.textContent = text(element.dataset.text);
      for (const element of scope.querySelectorAll("[data-title]")) element.title = text(element.dataset.title);
    };
    texts(document);
    for (const template of document.querySelectorAll("template")) texts(template.content);
    document.getElementById("remembered").textContent = text(stored ? "remembered" : "notRemembered");
    const button = document.getElementById("language");
    button.textContent = text("language");
    button.lang = language === "ru" ? "en" : "ru";
    for (const entry of entries) {
      showStatus(entry);
      const lines = entry.article.querySelectorAll(".summary li");
      (entry.summary || []).forEach((line, i) => (lines[i].textContent = summaryLine(line, i)));
      if (entry.noneWords) entry.article.querySelector(".view .none").textContent = entry.noneWords();
    }
    const all = document.getElementById("all");
    if (all.showZip) all.showZip();
  }
  document.getElementById("language").addEventListener("click", () => {
    language = language === "ru" ? "en" : "ru";
    remember("language", language);
    translate();
  });
  translate();
  showPaper();
  updateAll();
})();
