// viewer/app/viewparts.h — what the application object keeps while its main
// frame runs: the settings, the menus, the frame, the open documents with
// their windows, and the printing set-up.
#pragma once

#include "viewer/app/menuauto.h"
#include "viewer/app/menumanager.h"
#include "viewer/app/viewapp.h"
#include "viewer/app/viewsettings.h"
#include "viewer/automation/formlookup.h"
#include "viewer/dialogs/imagefix.h"
#include "viewer/document/viewdoc.h"
#include "viewer/frames/mainframe.h"
#include "viewer/print/printsetup.h"
#include "viewer/view/viewframe.h"

#include "platform/menu.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// One open document and the window that shows it (the window goes first).
struct DocumentWindow {
    std::unique_ptr<CViewDoc> document;
    std::unique_ptr<CViewFrame> window;
    ~DocumentWindow() { window.reset(); }
};

struct CViewApp::Parts {
    ViewSettings settings;
    plat::Menu frameMenu = viewerFrameMenu();
    std::unique_ptr<CMenuManager> menus;
    MenuAutomationPtr menuAutomation;   // what GetMenuManager hands out
    std::unique_ptr<CMainFrame> frame;
    // Which file holds a form an engine asks for.
    automation::FormLookup formLookup;
    // The image-fix server, made at its first request.
    ImageFixClient imageFix;
    std::vector<std::unique_ptr<DocumentWindow>> documents;
    // The document whose window was active last (null: none).
    CViewDoc* activeDocument = nullptr;
    CPrinterSetup printer;
    PrintOptions printOptions;
};

} // namespace viewer
