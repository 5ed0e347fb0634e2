// One Gerber file through gerber-to-svg (gerber-parser and gerber-plotter):
//   node gerber_svg.js MODULES IN.gbr OUT.svg
// writes the SVG and prints, as JSON, the warnings of the parser and the
// plotter and the viewBox.
"use strict";
const fs = require("fs");
const path = require("path");
const [modules, input, output] = process.argv.slice(2);
const gerberToSvg = require(path.join(modules, "node_modules", "gerber-to-svg"));

const warnings = [];
const converter = gerberToSvg(fs.readFileSync(input, "utf8"), { id: "layer", attributes: {} }, (error, svg) => {
  if (error) {
    console.error(String(error));
    process.exit(1);
  }
  fs.writeFileSync(output, svg);
  console.log(JSON.stringify({ warnings, viewBox: converter.viewBox, units: converter.units }));
});
converter.on("warning", (w) => warnings.push(w.message + (w.line !== undefined ? " (line " + w.line + ")" : "")));
