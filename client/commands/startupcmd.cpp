// client/commands/startupcmd.cpp — what a library does after each login and
// before each logout. The scheduled purge of the library's cache, the
// refresh of the user's preferences and their writing back belong to the
// desktop's start-up and close, which are not here yet: both steps do
// nothing and succeed.

#include "client/commands/clcmdinternal.h"

namespace clcmd {

HRESULT vyxstartupcmd_cmdStartupLibrary(ClientLib* /*lib*/, HWND /*window*/)
{
    return S_OK;
}

HRESULT vyxstartupcmd_cmdCloseLibrary(ClientLib* /*lib*/, HWND /*window*/)
{
    return S_OK;
}

} // namespace clcmd
