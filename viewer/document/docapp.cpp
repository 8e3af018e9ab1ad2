// viewer/document/docapp.cpp — the program's answers to its documents: the
// engine server and the error displays.
#include "viewer/document/docapp.h"

#include "viewer/document/dochost.h"
#include "platform/winuser.h"

namespace viewer {

QZIMG_HANDLE DocumentApp::EngineServer()
{
    if (programServer)
        return programServer();
    if (!server_)
        server_ = qzImgInit(0, 1);
    return server_;
}

// Both sources of a server are cleared, so EngineServer would make a server of its own if it were
// asked again. Handles it gave out before must no longer be used.
void DocumentApp::ShutDownEngines()
{
    programServer = nullptr;
    if (server_)
        qzImgDeInit(server_);
    server_ = 0;
}

DocumentApp& documentApp() noexcept
{
    static DocumentApp app;
    return app;
}

void showEngineError(const std::string& file)
{
    // A message box runs a message loop, so a handler may fail in the engine and come back here
    // while the box is open. The flag makes that nested call return at once.
    static bool showing = false;
    const QZIMG_HANDLE server = documentApp().EngineServer();
    if (showing || !server)
        return;
    std::uint16_t level = 0;
    const std::int32_t code = qzImgGetLastError(server, &level);
    if (!code)
        return;
    const char* text = qzImgGetErrorString(server, code);
    if (!text || !*text)
        return;
    // The error icon for a critical error, the information icon for others.
    showing = true;
    showDocumentMessage(file.empty() ? std::string(text) : "The file " + file + " cannot be opened.\n\n" + text,
                        level == 1 ? plat::MB_ICONERROR : plat::MB_ICONINFORMATION);
    showing = false;
}

// Here the level decides whether there is anything to show, while showEngineError goes by the
// code. The code is used to fetch the text.
void showOverlayError(QZOV_HANDLE manager)
{
    std::uint16_t level = 0;
    const std::int32_t code = qzOverlayGetLastError(manager, &level);
    if (!level)
        return;
    const char* text = qzOverlayGetErrorString(manager, code);
    if (text && *text)
        showDocumentMessage(text);
}

std::string documentText(unsigned id, const char* fallback)
{
    std::string text = documentString(id);
    return text.empty() ? std::string(fallback) : text;
}

} // namespace viewer
