// viewer/document/docapp.h — what the viewer's documents, file objects and
// page objects ask of the running program: the one engine server of the
// process, the view settings that decide how comment files are kept, the
// current document, and the engine and annotation error displays.
#pragma once

#include "viewer/engines/manager/lumoieng.h"
#include "viewer/overlays/qzoverlay.h"

#include <cstdint>
#include <functional>
#include <string>

namespace viewer {

class CViewDoc;

struct DocumentApp {
    // Settings the program copies from its stored view settings.
    bool fileObjectSwitch = false;      // new file objects keep their comment storage open
    bool createCommentFile = false;     // files opened for viewing get a comment file made
    bool plainThumbnails = false;
    bool thumbnailBarVisible = false;
    bool alternateRotatedPrinting = false;
    CViewDoc* currentDocument = nullptr;   // the document of the active window, or none

    // The engine server, made on first use and kept until ShutDownEngines;
    // 0 when the manager refuses (the next use tries again).
    QZIMG_HANDLE EngineServer();
    void ShutDownEngines();
    // The program's own engine server, when it keeps one: EngineServer then
    // answers it and makes none, and ShutDownEngines lets go of it (the
    // program ends it).
    std::function<QZIMG_HANDLE()> programServer;

private:
    QZIMG_HANDLE server_ = 0;
};

DocumentApp& documentApp() noexcept;

// The engine error display: the server's last error, its text shown (a
// second box never opens while one is shown). Nothing without a server.
// With a file, the box first names the file that did not open: a person
// who opened several at once is told which one the text is about.
void showEngineError(const std::string& file = {});
// The annotation error display for a manager: its last error when its level
// is not 0.
void showOverlayError(QZOV_HANDLE manager);

// A resource string of the program's library with a fixed text to use when
// the library has none.
std::string documentText(unsigned id, const char* fallback);

} // namespace viewer
