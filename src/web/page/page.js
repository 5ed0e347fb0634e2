// The page: files in, summaries and drawings shown, downloads out. Every
// rule of the conversion is in the WebAssembly core, run by the worker.
"use strict";
(() => {
  const TEXTS = {
    ru: {
      title: "Конвертор файлов PLT → DXF",
      note: "Файлы не покидают компьютер: страница преобразует их сама, без сети.",
      drop: "Перетащите сюда файлы .plt или",
      choose: "выберите их",
      font: "Шрифт:",
      fontHint: "Стиль текста в DXF файле",
      all: "Все файлы одним архивом:",
      fit: "Целиком",
      language: "English",
      reading: "читается…",
      converting: "преобразуется…",
      written: (mb) => "записано " + mb + " МБ",
      noPicture: "Рисунка нет",
      partial: "Файл велик: здесь показана его часть; SVG для загрузки — весь чертёж.",
      short: (size, least) =>
        "Это не файл PLT: его размер " + size + " Байт, а заголовок файла PLT занимает не меньше " + least + " Байт.",
      large: "Это не файл PLT: он больше 1 ГБайт.",
      limit: (mb) => "DXF вышел бы больше " + mb + " МБ; такой файл не записывается.",
      memory: "Браузеру не хватило памяти для этого файла.",
      unreadable: "Не удалось прочитать файл.",
      noRecords: "В файле нет записей чертежа: это файл PLT редактора PC-CARDS или PC-CAPS?",
      error: (text) => "Ошибка: " + text,
      zipped: (count) => "в архиве файлов: " + count,
      noLetters: "В Gerber этой страницы нет текстов: у неё нет контуров букв. Тексты пишет plt2dxf --to gerber.",
    },
    en: {
      title: "PLT to DXF converter",
      note: "Your files never leave this computer: the page converts them itself, without the network.",
      drop: "Drop .plt files here or",
      choose: "choose them",
      font: "Font:",
      fontHint: "Text style in the DXF file",
      all: "All files in one zip:",
      fit: "Fit",
      language: "Русский",
      reading: "reading…",
      converting: "converting…",
      written: (mb) => mb + " MB written",
      noPicture: "No picture",
      partial: "A large file: part of it is shown here; the SVG download holds the whole drawing.",
      short: (size, least) =>
        "Not a plot file: it has " + size + " bytes, and a plot file header takes at least " + least + ".",
      large: "Not a plot file: it is larger than 1 GiB.",
      limit: (mb) => "The DXF would exceed " + mb + " MB; nothing is written.",
      memory: "The browser ran out of memory for this file.",
      unreadable: "The file could not be read.",
      noRecords: "No drawing records; is this a plot file of PC-CARDS or PC-CAPS?",
      error: (text) => "Error: " + text,
      zipped: (count) => count + " files in the zip",
      noLetters: "The page's Gerber has no texts: it has no letter outlines. plt2dxf --to gerber writes them.",
    },
  };
  let language = "ru";
  const text = (key, ...args) => {
    const entry = TEXTS[language][key];
    return typeof entry === "function" ? entry(...args) : entry;
  };

  // The decimal separator of the browser's language (its default locale), as
  // the window takes the system's.
  const separator = new Intl.NumberFormat().formatToParts(1.5).find((part) => part.type === "decimal")?.value || ".";

  // --- The workers -------------------------------------------------------
  // One converts, one draws the views: a large drawing never holds up a
  // download. Both hold every file's bytes.
  const source = document.getElementById("worker-source").textContent;
  const sourceUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const converter = new Worker(sourceUrl);
  const drawer = new Worker(sourceUrl);
  const requests = new Map();
  let nextId = 1;
  let largest = Infinity;
  let started = 0;
  let allStarted;
  const ready = new Promise((resolve) => (allStarted = resolve));
  function hear(event) {
    const message = event.data;
    if (message.ready) {
      largest = message.largest;
      if (++started < 2) return;
      const list = document.getElementById("fonts");
      for (const name of message.fonts) list.append(new Option(name, name));
      allStarted();
      return;
    }
    const request = requests.get(message.id);
    if (!request) return;
    if ("progress" in message) {
      if (request.onProgress) request.onProgress(message.progress);
      return;
    }
    requests.delete(message.id);
    if ("failure" in message) request.reject(new Failure(message.failure));
    else request.resolve(message.result);
  }
  converter.onmessage = hear;
  drawer.onmessage = hear;
  // A failure of the core, as its code ("short 5 13", "limit 64", ...).
  class Failure extends Error {
    constructor(code) {
      super(code);
      this.code = code;
    }
  }
  function ask(worker, message, transfer = [], onProgress = null) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      requests.set(id, { resolve, reject, onProgress });
      worker.postMessage(Object.assign({ id }, message), transfer);
    });
  }
  let nextFile = 1;
  async function open(bytes) {
    const file = nextFile++;
    const copies = [bytes.slice().buffer, bytes.slice().buffer];  // the caller keeps its own bytes
    await Promise.all([converter, drawer].map((worker, i) => ask(worker, { op: "open", file, bytes: copies[i] },
                                                                  [copies[i]])));
    return file;
  }
  const close = (file) => [converter, drawer].forEach((worker) => worker.postMessage({ op: "close", file }));
  const VARIANTS = {
    dxf: { declare: false, utf8: false },
    declare: { declare: true, utf8: false },
    utf8: { declare: true, utf8: true },
  };
  const convert = (file, font, options, onProgress) =>
    ask(converter, { op: "convert", file, font, declare: !!options.declare, utf8: !!options.utf8 }, [], onProgress);
  // The whole picture (a download), as plt2dxf draws it.
  const picture = async (file, font) => (await ask(converter, { op: "svg", file, font })).blob;
  // The view: at most this many points and text bytes, so that a browser
  // shows it in a moment; a larger drawing is shown in part.
  const VIEW_BUDGET = 1000000;
  const viewPicture = (file, font) => ask(drawer, { op: "svg", file, font, budget: VIEW_BUDGET });
  const summary = (file) => ask(converter, { op: "summary", file, separator });

  function describe(failure) {
    const code = failure instanceof Failure ? failure.code : "error " + failure;
    const [kind, ...rest] = code.split(" ");
    switch (kind) {
      case "short":
        return text("short", rest[0], rest[1]);
      case "large":
        return text("large");
      case "limit":
        return text("limit", rest[0].replace(".", separator));
      case "memory":
        return text("memory");
      case "no-svg":
        return text("noPicture");
      default:
        return text("error", code.slice(kind.length + 1));
    }
  }

  // --- Scripts' own access -----------------------------------------------
  async function withFile(bytes, work) {
    const file = await open(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    try {
      return await work(file);
    } finally {
      close(file);
    }
  }
  const asError = (failure) => (failure instanceof Failure ? new Error(failure.code) : failure);
  window.quernel = {
    convert: (bytes, font = "romans", options = {}) =>
      withFile(bytes, async (file) => new Uint8Array(await (await convert(file, font, options)).arrayBuffer())).catch(
        (failure) => Promise.reject(asError(failure))),
    summary: (bytes) =>
      withFile(bytes, async (file) => (await summary(file)).texts).catch((failure) => Promise.reject(asError(failure))),
    svg: (bytes, font = "romans") =>
      withFile(bytes, async (file) => (await picture(file, font)).text()).catch(
        (failure) => Promise.reject(asError(failure))),
    fonts: async () => (await ready, [...document.getElementById("fonts").options].map((option) => option.value)),
  };

  // --- Files on the page -------------------------------------------------
  const entries = [];  // {name, file, article, status, failed}
  const fontInput = document.getElementById("font");
  const currentFont = () => fontInput.value;

  function baseName(name) {
    return name.replace(/\.[^./\\]*$/, "") || name;
  }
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
    const message = words ? words() : "";
    entry.status.textContent = message ? "— " + message : "";
    entry.status.className = "status " + kind;
  }
  const quiet = (entry) =>
    entry.warning ? setStatus(entry, () => text("noRecords"), "warning") : setStatus(entry, null);
  const megabytes = (bytes) => (bytes / 1048576).toFixed(1).replace(".", separator);

  // A plot's Gerber files in one zip of the page's own; texts the page
  // could not draw are said beside the file.
  async function gerberZip(entry) {
    const made = await ask(converter,
                           { op: "gerber", file: entry.file, font: currentFont(), name: baseName(entry.name) });
    if (made.textsLeftOut > 0) entry.noLetters = true;
    const encoder = new TextEncoder();
    return zip(made.files.map((file) => ({ name: file.name, bytes: encoder.encode(file.text) })));
  }
  async function output(entry, variant, onProgress) {
    if (variant === "svg") return picture(entry.file, currentFont());
    if (variant === "gerber") return gerberZip(entry);
    return convert(entry.file, currentFont(), VARIANTS[variant], onProgress);
  }
  const EXTENSIONS = { dxf: ".dxf", declare: ".declare.dxf", utf8: ".utf8.dxf", svg: ".svg", gerber: ".zip" };
  const outputName = (entry, variant) => baseName(entry.name) + EXTENSIONS[variant];

  async function offer(entry, variant) {
    const progress = entry.article.querySelector("progress");
    setStatus(entry, () => text("converting"));
    progress.hidden = false;
    progress.removeAttribute("value");
    try {
      const blob = await output(entry, variant, (bytes) => setStatus(entry, () => text("written", megabytes(bytes))));
      quiet(entry);
      if (variant === "gerber" && entry.noLetters) setStatus(entry, () => text("noLetters"), "warning");
      download(blob, outputName(entry, variant));
    } catch (failure) {
      setStatus(entry, () => describe(failure), "failure");
    } finally {
      progress.hidden = true;
    }
  }

  function fitView(view) {
    const image = view.querySelector("img");
    if (!image || !image.naturalWidth) return;
    const scale = Math.min(view.clientWidth / image.naturalWidth, view.clientHeight / image.naturalHeight);
    view.zoom = { scale, x: (view.clientWidth - image.naturalWidth * scale) / 2,
                  y: (view.clientHeight - image.naturalHeight * scale) / 2 };
    place(view);
  }
  function place(view) {
    const { scale, x, y } = view.zoom;
    view.querySelector("img").style.transform = "translate(" + x + "px," + y + "px) scale(" + scale + ")";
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
  async function showDrawing(entry) {
    const view = entry.article.querySelector(".view");
    const image = view.querySelector("img");
    const font = currentFont();
    entry.drawnFont = font;
    try {
      const { blob, partial } = await viewPicture(entry.file, font);
      if (entry.drawnFont !== font) return;  // the font changed meanwhile
      entry.article.querySelector(".partial").hidden = !partial;
      if (entry.pictureUrl) URL.revokeObjectURL(entry.pictureUrl);
      entry.pictureUrl = URL.createObjectURL(blob);
      image.onload = () => fitView(view);
      image.src = entry.pictureUrl;
      view.querySelector(".none")?.remove();
    } catch (failure) {
      image.removeAttribute("src");
      if (!view.querySelector(".none")) {
        const none = document.createElement("div");
        none.className = "none";
        view.append(none);
      }
      view.querySelector(".none").textContent = describe(failure);
    }
  }

  async function addFile(file) {
    const article = document.getElementById("file-template").content.firstElementChild.cloneNode(true);
    const entry = { name: file.name, article, status: article.querySelector(".status"), failed: true };
    article.querySelector(".name").textContent = file.name;
    document.getElementById("list").append(article);
    entries.push(entry);
    await ready;
    if (file.size > largest) {
      setStatus(entry, () => text("large"), "failure");
      article.dataset.done = "";
      return;
    }
    const progress = article.querySelector("progress");
    progress.hidden = false;
    setStatus(entry, () => text("reading"));
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      entry.file = await open(bytes);
      const result = await summary(entry.file);
      const list = article.querySelector(".summary");
      for (const line of result.texts) list.append(Object.assign(document.createElement("li"), { textContent: line }));
      entry.warning = result.noRecords;
      entry.failed = false;
      quiet(entry);
      article.querySelector(".body").hidden = false;
      for (const button of article.querySelectorAll("[data-get]")) {
        button.addEventListener("click", () => offer(entry, button.dataset.get));
      }
      const view = article.querySelector(".view");
      wireView(view);
      article.querySelector(".zoom").addEventListener("click", (event) => {
        const how = event.target.dataset.zoom;
        if (how === "fit") fitView(view);
        else if (how) zoomAt(view, how === "in" ? 1.25 : 0.8, view.clientWidth / 2, view.clientHeight / 2);
      });
      view.entry = entry;
      sight.observe(view);
    } catch (failure) {
      if (entry.file) close(entry.file);
      entry.file = null;
      setStatus(entry, () => (failure instanceof Failure ? describe(failure) : text("unreadable")), "failure");
    } finally {
      progress.hidden = true;
      article.dataset.done = "";
      updateAll();
    }
  }
  function updateAll() {
    document.getElementById("all").hidden = entries.filter((entry) => !entry.failed).length < 2;
  }
  async function addFiles(list) {
    await Promise.all([...list].map(addFile));
  }

  // --- A zip of stored entries ---------------------------------------------
  const CRC_TABLE = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  // Entries {name, bytes} as one zip: no compression, UTF-8 names, no zip64
  // (a DXF above 4 GiB is past every output limit of a plot the page takes).
  function zip(files) {
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const now = new Date();
    const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    for (const { name, bytes } of files) {
      const nameBytes = encoder.encode(name);
      const crc = crc32(bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);  // names in UTF-8
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, bytes.length, true);
      local.setUint32(22, bytes.length, true);
      local.setUint16(26, nameBytes.length, true);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint16(8, 0x0800, true);
      entry.setUint16(12, time, true);
      entry.setUint16(14, date, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, bytes.length, true);
      entry.setUint32(24, bytes.length, true);
      entry.setUint16(28, nameBytes.length, true);
      entry.setUint32(42, offset, true);
      parts.push(local, nameBytes, bytes);
      central.push(entry, nameBytes);
      offset += 30 + nameBytes.length + bytes.length;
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
    const names = uniqueNames(ok.map((entry) => baseName(entry.name) + extension));
    for (let i = 0; i < ok.length; ++i) {
      status.textContent = ok[i].name + ": " + text("converting");
      try {
        const blob = await output(ok[i], variant);
        files.push({ name: names[i], bytes: new Uint8Array(await blob.arrayBuffer()) });
      } catch (failure) {
        setStatus(ok[i], () => describe(failure), "failure");
      }
    }
    status.textContent = text("zipped", files.length);
    download(zip(files), { dxf: "quernel-dxf.zip", declare: "quernel-declare.zip", utf8: "quernel-utf8.zip",
                           svg: "quernel-svg.zip", gerber: "quernel-gerber.zip" }[variant]);
  }

  // --- Controls ----------------------------------------------------------
  const input = document.getElementById("files");
  input.addEventListener("change", () => {
    addFiles(input.files);
    input.value = "";
  });
  const drop = document.getElementById("drop");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    addFiles(event.dataTransfer.files);
  });
  // A file dropped beside the drop area is not opened in place of the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
  for (const button of document.querySelectorAll("[data-zip]")) {
    button.addEventListener("click", () => offerAll(button.dataset.zip));
  }
  let fontTimer = 0;
  fontInput.addEventListener("input", () => {
    clearTimeout(fontTimer);
    fontTimer = setTimeout(() => inSight.forEach(showDrawing), 300);
  });

  function translate() {
    document.documentElement.lang = language;
    for (const element of document.querySelectorAll("[data-text]")) element.textContent = text(element.dataset.text);
    for (const element of document.querySelectorAll("[data-title]")) element.title = text(element.dataset.title);
    for (const template of document.querySelectorAll("template")) {
      for (const element of template.content.querySelectorAll("[data-text]")) {
        element.textContent = text(element.dataset.text);
      }
    }
    const button = document.getElementById("language");
    button.textContent = text("language");
    button.lang = language === "ru" ? "en" : "ru";
    for (const entry of entries) {
      if (entry.words) entry.status.textContent = "— " + entry.words();
    }
  }
  document.getElementById("language").addEventListener("click", () => {
    language = language === "ru" ? "en" : "ru";
    translate();
  });
})();
