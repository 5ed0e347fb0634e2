/*
 * Runs a plot's entities through one GerberLayers sink and gathers what it writes, one text a
 * layer, followed by a JSON list of the files. ConvertToLayers does the conversion and leaves it
 * to its caller where each layer's text goes; GerberFiles calls it with buffers in memory. File
 * names are made once the sink has finished, since they need the list of layers in opening order.
 * That order ties layers, names and texts together by index.
 */
#include "gerber/gerber_files.h"

#include <algorithm>
#include <cstring>

#include "convert/converters.h"
#include "convert/entity_tasks.h"
#include "dxf/cp1251.h"
#include "save/output_limit.h"

namespace quernel::gerber {

namespace {

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // 0xC0 and 0xC1 could only spell ASCII in two bytes, so they are refused. The length test also
    // keeps the loop below from reading past the end.
    if (length == 0 || (length > 1 && c < 0xC2) || i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Folds A to Z alone, whatever the locale, so the bytes of multi-byte letters stay intact.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  std::string utf8;
  if (ValidUtf8(name)) {
    utf8 = name;
  } else {
    Cp1251ToUtf8(name, utf8);
  }
  std::string safe;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    safe += (u < 0x20 || u == 0x7F || std::strchr("<>:\"/\\|?*", c)) ? '_' : c;
  }
  while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
  // A name of dots and blanks alone, such as "...", has been trimmed to nothing by now.
  if (safe.empty()) safe.push_back('_');
  static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4",
                                                  "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                                  "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  // The stem ends at the first dot, not the last: "CON.a.gbr" gives "con" and becomes
  // "_CON.a.gbr".
  const std::string stem = Lower(safe.substr(0, safe.find('.')));
  if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices)) safe.insert(safe.begin(), '_');
  return safe;
}

std::vector<std::string> LayerFileNames(std::string_view name, const std::vector<std::string>& layers) {
  std::vector<std::string> files, taken{Lower(SafeFileName(std::string(name) + ".gbrjob"))};
  for (const std::string& layer : layers) {
    const std::string stem = SafeFileName(std::string(name) + "-" + layer);
    std::string file = stem + ".gbr";
    // Names are compared in lower case but kept as written: for plot "A", layers "top" and "TOP"
    // give "A-top.gbr" and "A-TOP-2.gbr".
    for (int n = 2; std::find(taken.begin(), taken.end(), Lower(file)) != taken.end(); ++n) {
      file = stem + "-" + std::to_string(n) + ".gbr";
    }
    taken.push_back(Lower(file));
    files.push_back(file);
  }
  return files;
}

// Entry i pairs files[i] with layers[i], so layers must be at least as long as files.
std::string JobFile(const FileHeader& header, const std::vector<std::string>& layers,
                    const std::vector<std::string>& files) {
  std::string json = "{\n  \"Header\": {\n    \"GenerationSoftware\": {\n      \"Vendor\": ";
  AppendJsonString(json, header.software);
  json += ",\n      \"Application\": ";
  AppendJsonString(json, header.application);
  json += ",\n      \"Version\": ";
  AppendJsonString(json, header.version);
  json += "\n    }\n  },\n  \"FilesAttributes\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    json += i == 0 ? "\n" : ",\n";
    json += "    {\n      \"Path\": ";
    AppendJsonString(json, files[i]);
    json += ",\n      \"FileFunction\": ";
    AppendJsonString(json, FileFunctionOf(layers[i]));
    json += ",\n      \"FilePolarity\": \"Positive\"\n    }";
  }
  json += files.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

std::size_t ConvertToLayers(const ConversionState& state, const FileHeader& header,
                            const GerberLayers::NewFile& newFile, std::vector<std::string>& layers,
                            std::vector<std::string>& files, std::string_view name,
                            const FontSettings* font) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               font ? *font : state.font);
  // The sink keeps a reference to the numbers, so the context has to outlive it.
  GerberLayers sink(context.numbers(), header, newFile);
  for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, sink);
  // Finish draws the texts still held and writes each file's end, so it must follow the last task.
  layers = sink.Finish();
  files = LayerFileNames(name, layers);
  return sink.TextsLeftOut();
}

std::vector<GerberFile> GerberFiles(const ConversionState& state, const GerberRequest& request,
                                    std::size_t* textsLeftOut) {
  std::vector<std::string> texts;
  std::uintmax_t held = 0;
  std::vector<std::string> layers, names;
  const std::size_t leftOut = ConvertToLayers(
      state, request.header,
      [&](const std::string&) {
        texts.emplace_back();
        // The writer keeps an index, not a reference, because texts may move its strings as later
        // layers open.
        const std::size_t index = texts.size() - 1;
        return [&, index](std::string_view text) {
          held += text.size();
          // The sum runs over all layers and is tested before the piece is stored; reaching the
          // limit exactly still passes.
          if (request.limit && held > *request.limit)
            throw OutputLimitExceeded(*request.limit, std::string_view("Gerber"));
          texts[index] += text;
        };
      },
      layers, names, request.name, request.font);
  if (textsLeftOut) *textsLeftOut = leftOut;
  std::vector<GerberFile> files;
  // The sink asks for one buffer as each layer opens, so texts[i] belongs to names[i].
  for (std::size_t i = 0; i < names.size(); ++i) files.push_back({names[i], std::move(texts[i])});
  files.push_back({SafeFileName(request.name + ".gbrjob"), JobFile(request.header, layers, names)});
  return files;
}

}  // namespace quernel::gerber
