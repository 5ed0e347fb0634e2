/*
 * Lays the document out as one ordered task list and carries out single tasks from it.
 * MakeDocumentTasks puts the frame parts around the entity tasks, TextOf tells which encoding a
 * task's output has, and DocumentParts::Write runs a task into the given output.
 */
#include "save/document_tasks.h"

#include "convert/dxf_entities.h"
#include "convert/entity_tasks.h"
#include "save/document_frame.h"

namespace quernel {

std::vector<DocumentTask> MakeDocumentTasks(std::string_view image, std::size_t chunkSize) {
  using Part = DocumentTask::Part;
  const std::vector<EntityTask> entities = MakeEntityTasks(image, chunkSize);
  std::vector<DocumentTask> tasks;
  // Three head parts and the tail make the four extra tasks.
  tasks.reserve(entities.size() + 4);
  const auto frame = [](Part part) {
    DocumentTask task;
    task.part = part;
    return task;
  };
  tasks.push_back(frame(Part::HeadBeforeFont));
  tasks.push_back(frame(Part::FontName));
  tasks.push_back(frame(Part::HeadAfterFont));
  // Only these tasks carry a converter; in frame tasks it stays null, so Write must choose by part
  // before calling it.
  for (const EntityTask& task : entities) tasks.push_back({Part::Entities, task.convert, task.range});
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
      WriteFontName(font_.TextFontName, out);
      return;
    case DocumentTask::Part::HeadAfterFont:
      WriteHeadAfterFont(out);
      return;
    case DocumentTask::Part::Entities: {
      // Made anew for each task, while the context is shared by all of them.
      DxfEntities entities(out, context_.numbers());
      task.convert(context_, task.range, entities);
      return;
    }
    case DocumentTask::Part::Tail:
      WriteDocumentTail(out);
      return;
  }
}

}  // namespace quernel
