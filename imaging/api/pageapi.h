// imaging/api/pageapi.h — what the page exports of both units share: the
// registration records, object areas and mapping codes.
#pragma once

#include "imaging/api/vexaapi.h"
#include "imaging/foundation/numbers.h"
#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class ExportFrame;
class Page;
class PData;

// An object area as the page model takes it, in one unit.
struct PlaceArgs {
    Ration x, y, width, height, offsetX, offsetY;
};

// At most three records, each of type 2, 4 or 5 (6313, 6316); a null list
// registers nothing, whatever its count.
bool checkPageRecords(ExportFrame& call, const SimNotificationRecord* records, std::uint16_t count);
// The record's notifier installed as page callback kind, owned by the page.
Error installPageNotifier(Page& page, const SimNotificationRecord& record, std::uint32_t kind);
// Position (6339), size (6328) and offset (6340), each where given.
bool checkArea(ExportFrame& call, const SimRationalPair* position, const SimRationalPair* size,
               const SimRationalPair* offset);
// Mapping 0 to 2 (6322), then the area flag 0 or 1 (6318).
bool checkMappingAndFlag(ExportFrame& call, std::uint32_t mapping, std::uint32_t flag);
// Missing parts: the origin, no offset, the object's own extents in unit.
Error placeArgs(const PData& object, std::int32_t unit, const SimRationalPair* position, const SimRationalPair* size,
                const SimRationalPair* offset, PlaceArgs& out);
std::uint32_t mappingFromApi(std::uint32_t mapping);

class OwnArray;
// The last setting of each level type, in type order (0 where none).
void levelsOf(const SimProcessingOrder* order, std::uint32_t levels[3]);
// The selected presentation objects in an array that does not own them;
// null without a selection. badHandle: one of them is no presentation
// object (3020).
Error selectionOf(const SimProcessingOrder* order, OwnArray*& out, bool& badHandle);

} // namespace vexa
