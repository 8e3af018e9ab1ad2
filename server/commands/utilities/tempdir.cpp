// server/commands/utilities/tempdir.cpp — server working folders.

#include "server/commands/utilities/cduts.h"

HRESULT vyxcduts_createServerTempDir(char*, DWORD, plat::ModuleHandle) { return E_NOTIMPL; }
