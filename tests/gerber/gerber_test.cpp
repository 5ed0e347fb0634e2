#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "gerber/gerber_zip.h"
#include "open/open_plot.h"
#include "save/output_limit.h"
#include "support/plot_builder.h"

namespace quernel::gerber {
namespace {

using test::PlotBuilder;

ConversionState Open(const std::string& plot) {
  std::istringstream in(plot);
  return OpenPlot(in, FontSettingsForName(kDefaultFontName)).state;
}

// The zip's files by name, read back by minizip's unzip from a file.
std::map<std::string, std::string> Unzip(const std::string& zip) {
  const auto path = std::filesystem::temp_directory_path() / ("gerber_test_" + std::to_string(::getpid()) + ".zip");
  std::ofstream(path, std::ios::binary) << zip;
  std::map<std::string, std::string> files;
  unzFile file = unzOpen64(path.c_str());
  EXPECT_NE(file, nullptr);
  for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file)) {
    char name[512];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    EXPECT_EQ(unzOpenCurrentFile(file), UNZ_OK);
    std::string data(info.uncompressed_size, '\0');
    EXPECT_EQ(unzReadCurrentFile(file, data.data(), static_cast<unsigned>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(unzCloseCurrentFile(file), UNZ_OK);  // the CRC checked
    files[name] = data;
  }
  unzClose(file);
  std::filesystem::remove(path);
  return files;
}

std::map<std::string, std::string> GerberOf(const std::string& plot, const std::string& name = "board") {
  std::string zip;
  GerberRequest request;
  request.name = name;
  request.header.version = "1.0";
  WriteGerber(Open(plot), request, [&](std::string_view piece) { zip += piece; });
  return Unzip(zip);
}

// A millimetre board whose layer 1 is "TOP" and layer 2 "Паяние" (in DOS letters).
PlotBuilder Board() {
  return PlotBuilder()
      .Header(0, 0, 1000, 1000, test::kUnitsMillimetre, test::kEditorCards)
      .LayerEntry("TOP   ", 1)
      .LayerEntry("\x8F\xA0\xEF\xAD\xA8\xA5", 2)
      .CloseLayerTable();
}

TEST(GerberFile, EveryLayerWithDrawingHasAFileAndTheJobListsThem) {
  const auto files = GerberOf(Board().LayerSelect(1).Line(10, 0, 0, 100, 0).LayerSelect(2).Line(0, 0, 0, 0, 100).Bytes());
  ASSERT_EQ(files.size(), 3u);
  ASSERT_TRUE(files.count("board-TOP.gbr"));
  ASSERT_TRUE(files.count("board-Паяние.gbr"));
  const std::string& top = files.at("board-TOP.gbr");
  for (const char* statement : {"%FSLAX46Y46*%", "%MOMM*%", "G75*", "%TF.GenerationSoftware,Quernel,plt2dxf,1.0*%",
                                "%TF.FileFunction,Copper,L1,Top*%", "%TF.FilePolarity,Positive*%"}) {
    EXPECT_NE(top.find(statement), std::string::npos) << statement;
  }
  EXPECT_EQ(top.substr(top.size() - 5), "M02*\n");
  // The file is ASCII: the letters of the name as escapes.
  EXPECT_NE(files.at("board-Паяние.gbr").find("%TF.FileFunction,Other,\\u041F\\u0430\\u044F\\u043D\\u0438\\u0435*%"),
            std::string::npos);
  const std::string& job = files.at("board.gbrjob");
  EXPECT_NE(job.find("\"Path\": \"board-TOP.gbr\""), std::string::npos);
  EXPECT_NE(job.find("\"Path\": \"board-Паяние.gbr\""), std::string::npos);
  EXPECT_NE(job.find("\"FileFunction\": \"Other,Паяние\""), std::string::npos);
}

// Widths as apertures; the DXF's millimetres in nanometres.
TEST(GerberFile, ALineIsADrawWithAnApertureOfItsWidth) {
  const auto files = GerberOf(Board().LayerSelect(1).Line(10, 100, 200, 300, 200).Bytes());
  const std::string& top = files.at("board-TOP.gbr");
  // 10 width units of 0.01 mm; 100 plot units of 0.01 mm = 1 mm.
  EXPECT_NE(top.find("%ADD10C,0.100000*%\nD10*\nX1000000Y2000000D02*\nG01*\nX3000000Y2000000D01*\n"),
            std::string::npos)
      << top;
  const auto wider = GerberOf(Board().LayerSelect(1).Line(25, 100, 200, 300, 200).Bytes()).at("board-TOP.gbr");
  EXPECT_NE(wider.find("%ADD11C,0.250000*%\nD11*\nX1000000Y2000000D02*\nG01*\nX3000000Y2000000D01*\n"),
            std::string::npos)
      << wider;
}

TEST(GerberFile, EntitiesWithoutWidthTakeTheThinnestAperture) {
  const auto files = GerberOf(Board().LayerSelect(1).Line(0, 0, 0, 100, 0).Circle(0, 500, 500, 100).Bytes());
  const std::string& top = files.at("board-TOP.gbr");
  EXPECT_NE(top.find("%ADD10C,0.100000*%"), std::string::npos);
  EXPECT_EQ(top.find("%ADD11"), std::string::npos) << top;
  // The circle whole: an arc in multi-quadrant mode back to where it starts.
  EXPECT_NE(top.find("X6000000Y5000000D02*\nG03*\nX6000000Y5000000I-1000000J0D01*\n"), std::string::npos) << top;
}

TEST(GerberFile, AFilledRectangleIsARegion) {
  const auto files = GerberOf(Board().LayerSelect(1).FilledRectangle(0, 0, 0, 100, 50).Bytes());
  const std::string& top = files.at("board-TOP.gbr");
  const std::size_t region = top.find("G36*\n");
  ASSERT_NE(region, std::string::npos) << top;
  EXPECT_NE(top.find("G37*\n", region), std::string::npos);
}

// A ring: the DXF's wide polyline of bulged vertices, as G02 and G03 arcs
// around its centre, drawn with the ring's width.
TEST(GerberFile, ARingIsArcsWithItsWidth) {
  const auto files = GerberOf(Board().LayerSelect(1).Circle(20, 500, 500, 100).Bytes());
  const std::string& top = files.at("board-TOP.gbr");
  EXPECT_NE(top.find("%ADD11C,0.200000*%"), std::string::npos) << top;
  // From the left end to the right end, counterclockwise about the centre.
  EXPECT_NE(top.find("X4000000Y5000000D02*\nG03*\nX6000000Y5000000I1000000J0D01*\n"), std::string::npos) << top;
  EXPECT_NE(top.find("G02*\n"), std::string::npos) << top;
}

// The O's hole is cut into its outline: one region, and no clear polarity
// that would take away the track under the hole.
TEST(GerberFile, TextsAreRegionsOfTheirLettersWithHolesCutIn) {
  const auto files = GerberOf(Board().LayerSelect(1).Line(10, 100, 150, 300, 150).Text(100, 100, 0, 100, 0, "O").Bytes());
  ASSERT_TRUE(files.count("board-Text.gbr"));
  const std::string& text = files.at("board-Text.gbr");
  EXPECT_EQ(text.find("%LPC*%"), std::string::npos) << text;
  const std::size_t region = text.find("G36*");
  ASSERT_NE(region, std::string::npos) << text;
  EXPECT_EQ(text.find("G36*", region + 1), std::string::npos) << "one region for the O";
  // The outline and the hole: the cut's two ends are both in the region, twice each.
  const std::string body = text.substr(region, text.find("G37*", region) - region);
  EXPECT_GT(std::count(body.begin(), body.end(), '\n'), 20);
}

// A layer whose compressed file takes many of the pieces that go into the
// zip one by one: every draw is there, and the CRC holds (Unzip checks it).
TEST(GerberFile, ALargeLayerGoesIntoTheZipWhole) {
  PlotBuilder plot = Board().LayerSelect(1);
  std::uint32_t seed = 1;
  // Words below 7000h with no low byte 80h: no pair of the data reads as a tag.
  const auto next = [&seed] {
    const int word = static_cast<int>(((seed = seed * 1103515245u + 12345u) >> 16) % 28000);
    return (word & 0xFF) == 0x80 ? word + 1 : word;
  };
  constexpr int kLines = 150000;
  for (int i = 0; i < kLines; ++i) {
    const auto width = static_cast<std::uint8_t>(next() % 100);
    const int x1 = next(), y1 = next(), x2 = next(), y2 = next();
    plot.Line(width, x1, y1, x2, y2);
  }
  const std::string top = GerberOf(plot.Bytes()).at("board-TOP.gbr");
  std::size_t draws = 0;
  for (std::size_t at = top.find("D01*"); at != std::string::npos; at = top.find("D01*", at + 1)) ++draws;
  EXPECT_EQ(draws, static_cast<std::size_t>(kLines));
  EXPECT_GT(top.size(), 4u << 20);
  EXPECT_EQ(top.substr(top.size() - 5), "M02*\n");
}

TEST(GerberFile, AnEmptyPlotIsAZipOfTheJobAlone) {
  const auto files = GerberOf(Board().Bytes());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files.at("board.gbrjob").find("\"FilesAttributes\": []"), std::string::npos);
}

TEST(GerberFile, TheLimitNamesTheGerber) {
  GerberRequest request;
  request.name = "board";
  request.limit = 100;
  std::string plot = Board().LayerSelect(1).Bytes();
  PlotBuilder lines;
  for (int i = 0; i < 2000; ++i) lines.Line(static_cast<std::uint8_t>(i), i, 0, 0, i);
  plot += lines.Bytes();
  try {
    WriteGerber(Open(plot), request, [](std::string_view) {});
    FAIL() << "no limit";
  } catch (const OutputLimitExceeded& e) {
    EXPECT_NE(std::string(e.what()).find("the Gerber would exceed"), std::string::npos) << e.what();
  }
}

TEST(GerberNames, NamesAreSafeAndDistinct) {
  struct Case {
    std::string name;
    std::string safe;
  };
  const Case cases[] = {
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {"trailing. ", "trailing"},
      {"con", "_con"},
      {"CON.gbrjob", "_CON.gbrjob"},
      {"\xCF\xEB\xE0\xF2\xE0", "Плата"},  // Windows-1251, as old DOS names are
      {"\x01tab\t", "_tab_"},
      {"", "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
  EXPECT_EQ(LayerFileNames("b", {"Top", "TOP", "a/b", "a:b"}),
            (std::vector<std::string>{"b-Top.gbr", "b-TOP-2.gbr", "b-a_b.gbr", "b-a_b-2.gbr"}));
}

TEST(GerberNames, PlainlyNamedLayersSayWhatTheyAre) {
  EXPECT_EQ(FileFunctionOf("bottom"), "Copper,L2,Bot");
  EXPECT_EQ(FileFunctionOf("Silk"), "Legend,Top");
  EXPECT_EQ(FileFunctionOf("TOP2"), "Other,TOP2");
  EXPECT_EQ(FileFunctionOf("a,b*c%d"), "Other,a_b_c_d");
}

}  // namespace
}  // namespace quernel::gerber
