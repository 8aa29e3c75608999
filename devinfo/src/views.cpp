// Read-only views into a handle's sections for the package's own libraries (devinfo.h).
#include "handle.h"

using namespace vtx52::devinfo;
namespace dif = vtx52::dif;

// The pointers handed out point into the handle's loaded sections rather than copies. They stay
// valid only until DifmUnMapper deletes the handle.
VTX52_EXPORT std::int32_t DifmValueBlock(DifmHandle h, std::uint32_t id,
                                         const std::uint8_t** elements, std::uint32_t* count,
                                         std::uint32_t* elementSize) {
  const auto v = ValueOf(h, id);
  // All three outputs are required. If any is null, nothing is written and the result is 0.
  if (!v || elements == nullptr || count == nullptr || elementSize == nullptr) return 0;
  *elements = v->elements.data();
  *count = v->count;
  *elementSize = v->elementSize;
  return 1;
}

VTX52_EXPORT std::int32_t DifmTextBlock(DifmHandle h, std::uint32_t id, const std::uint8_t** first,
                                        const std::uint8_t** second, std::uint32_t* length,
                                        std::uint32_t* codeA, std::uint32_t* codeB) {
  const auto t = TextOf(h, id);
  // first, second and length are required. codeA and codeB may be null and are then skipped.
  if (!t || first == nullptr || second == nullptr || length == nullptr) return 0;
  *first = t->first.data();
  *second = t->second.empty() ? nullptr : t->second.data();
  *length = t->length;
  if (codeA != nullptr) *codeA = t->codeA;
  if (codeB != nullptr) *codeB = t->codeB;
  return 1;
}

VTX52_EXPORT std::int32_t DifmTemplateBlock(DifmHandle h, std::uint32_t id,
                                            const std::uint8_t** bytes, std::uint32_t* length) {
  const auto t = TemplateOf(h, id);
  // The template's bytes come from the same section, so the same lifetime applies.
  if (!t || bytes == nullptr || length == nullptr) return 0;
  *bytes = t->data();
  *length = static_cast<std::uint32_t>(t->size());
  return 1;
}

VTX52_EXPORT std::uint32_t DifmPaperRecordCnt(DifmHandle h) {
  // Counts every record in the section, not only the keyed ones that DifmGetPaperCnt reports.
  return dif::PaperRecordCount(SectionOf(h, dif::kPapers));
}

VTX52_EXPORT std::int32_t DifmPaperRecord(DifmHandle h, std::uint32_t index,
                                          const std::uint8_t** record) {
  const auto r = dif::PaperRecordAt(SectionOf(h, dif::kPapers), index);
  // An empty record span or a null record pointer gives 0 and writes nothing.
  if (r.empty() || record == nullptr) return 0;
  *record = r.data();
  return 1;
}

VTX52_EXPORT std::int32_t DifmMediaSlot(DifmHandle h, std::uint32_t index,
                                        const std::uint8_t** record) {
  const auto r = dif::MediaSlotAt(SectionOf(h, dif::kMedia), index);
  // As for papers, an empty slot span gives 0 with record left unwritten.
  if (r.empty() || record == nullptr) return 0;
  *record = r.data();
  return 1;
}
