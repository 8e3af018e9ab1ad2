// interfaces/wfmapexports.h — the export of the lifecycle map (QanWFMap)
// that the client commands load by name and bind. The lifecycle map defines
// it from this declaration (designer/wfmap/wfmapdlg.h includes this header);
// the client commands bind it through the same one (QAN_MODULE_FUNCTION,
// platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;
struct DmCmd;
struct DocId;

// The lifecycle map of the document's class, with its state marked.
QAN_EXPORT_C LONG VyxWFMapView(const DocId* document, DmCmd* command, plat::HWND parent, ClientLib* lib);
