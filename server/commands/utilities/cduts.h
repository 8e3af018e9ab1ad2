// server/commands/utilities/cduts.h — QanCdUtS, the shared library of the
// server command libraries.
#pragma once

#include "core/objects/dmobj.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

struct IVyxDmsLibrary;

// A new uniquely named folder below "daveruva/tmp/" of the data home; the
// path ends with a separator. 0 on success.
QAN_EXPORT_C HRESULT vyxcduts_createServerTempDir(char* path, DWORD size, plat::ModuleHandle module);
