// interfaces/plgexports.h — the export of the plug-in runner (QanPlg) that
// the library manager loads by name and binds after a login. The plug-in
// runner defines it from this declaration (library/plugin/vyxdmplg.h
// includes this header); the library manager binds it through the same one
// (QAN_MODULE_FUNCTION, platform/module.h).
#pragma once

#include "platform/export.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;

// Brings the module files of a product up to date from the library (with
// commandFiles or cfgFiles 1) and starts its first file (execute 1). With
// showErrors 1 a failed check after the download is shown. S_OK or the error.
QAN_EXPORT_C HRESULT vyxdmplg_processPluginProduct(LONG productId, ClientLib* lib, LONG commandFiles, LONG cfgFiles,
                                                   LONG execute, LONG reserved, LONG showErrors, plat::HWND parent);
