#include "save/document_tasks.h"

#include "convert/layer_starts.h"
#include "save/document_frame.h"

namespace quernel {

std::vector<DocumentTask> MakeDocumentTasks(std::string_view image, std::size_t chunkSize) {
  using Part = DocumentTask::Part;
  std::vector<std::size_t> starts{0};
  if (chunkSize > 0) {
    for (std::size_t begin = chunkSize; begin < image.size(); begin += chunkSize) starts.push_back(begin);
  }
  const std::vector<LayerStart> layers = LayerStartsAt(image, starts);
  std::vector<DocumentTask> tasks;
  tasks.reserve(std::size(kEntityOrder) * starts.size() + 4);
  const auto frame = [](Part part) {
    DocumentTask task;
    task.part = part;
    return task;
  };
  tasks.push_back(frame(Part::HeadBeforeFont));
  tasks.push_back(frame(Part::FontName));
  tasks.push_back(frame(Part::HeadAfterFont));
  for (const Converter convert : kEntityOrder) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : ScanRange{}.end;
      tasks.push_back({Part::Entities, convert, ScanRange{starts[i], end, layers[i]}});
    }
  }
  tasks.push_back(frame(Part::Tail));
  return tasks;
}

PieceText TextOf(const DocumentTask& task) {
  return task.part == DocumentTask::Part::FontName ? PieceText::Utf8 : PieceText::Cp1251;
}

void DocumentParts::Write(const DocumentTask& task, TextOut& out) const {
  switch (task.part) {
    case DocumentTask::Part::HeadBeforeFont:
      WriteHeadBeforeFont(state_.PlotImage, options_, context_.TextStyle(), out);
      return;
    case DocumentTask::Part::FontName:
      WriteFontName(state_.font.TextFontName, out);
      return;
    case DocumentTask::Part::HeadAfterFont:
      WriteHeadAfterFont(out);
      return;
    case DocumentTask::Part::Entities:
      task.convert(context_, task.range, out);
      return;
    case DocumentTask::Part::Tail:
      WriteDocumentTail(out);
      return;
  }
}

}  // namespace quernel
