// client/dialogs/libraryfields.h — the forms adapted to the library: field
// definitions cut to the document's item type, and value-list links that turn
// fields into lists and make them follow their controlling fields.
#pragma once

#include "client/dialogs/formfield.h"
#include "core/objects/records/cfgrecords.h"

#include <memory>
#include <string>
#include <vector>

namespace cldlg {

// Holdfast libraries: removes the definitions whose attribute the class's
// item type does not have (unless the library defines it with flag 0x8000).
// A list's filtering stops at its first definition without a name. Nothing
// is filtered when a read fails.
void filterDefinitionsByItemType(FormDef& def, ClientLib* lib, const char* className);
// Holdfast libraries: the name of the class's item type when a document of
// that type cannot hold the property (by the rule above), else empty; empty
// too when a read fails.
std::string itemTypeLacking(ClientLib* lib, const char* className, const char* property);

// A value-list link (kind 17) as read from the client cache.
struct LinkObject {
    std::shared_ptr<DmObj> record;
    std::string controlledAttribute;
};

// The value-list links of a names list (kind 17) read from the client
// cache; entries that cannot be read are skipped.
std::vector<LinkObject> readLinkObjects(ClientLib* lib, const utlVyxList& names);
// The links of the class for the action (mode 2), or, when the class has
// none, those of the action itself (mode 1). Entries that cannot be read are
// skipped.
std::vector<LinkObject> readValueListLinks(ClientLib* lib, const char* className, const char* actionName);
// Definitions a link controls that are neither lists nor combos and have no
// list-editor button become drop-down lists (kind 4).
void convertLinkedDefinitions(FormDef& def, const std::vector<LinkObject>& links);
// Each edit or combo a link controls gets its private copy (the first link
// that names it); then fields whose link has no controlling attribute load
// their lists.
void attachValueListLinks(const std::vector<LinkObject>& links, std::vector<std::unique_ptr<FormField>>& header,
                          std::vector<std::unique_ptr<FormField>>& body);

// The library record of an error display record (kind 81); a slot set here
// must be cleared again before the record goes.
ClientLib* errorDisplayLibrary(const ErrorDisplay& display);
void setErrorDisplayLibrary(ErrorDisplay& display, ClientLib* lib);

} // namespace cldlg
