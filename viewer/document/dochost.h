// viewer/document/dochost.h — what the viewer's document objects ask of the
// application: its name and document class, its resource library, its
// switches, how a message is shown; and the comment trace they share.
#pragma once

#include "platform/guid.h"
#include "platform/module.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace viewer {

// The class of the viewer's documents, also stamped into every comment file.
inline constexpr plat::CLSID kViewerDocumentClassId = plat::guidLiteral("{7E34F620-26F9-101B-818D-04021C009402}");

// A class identifier as a property set stores it (Data1 to Data3 little-endian).
using ClassIdBytes = std::array<std::uint8_t, 16>;
ClassIdBytes classIdBytes(const plat::CLSID& id) noexcept;

struct DocumentHost {
    plat::ModuleHandle resources{};      // the resource library (lumovire)
    std::string applicationName = "lumoview";
    plat::CLSID classId = kViewerDocumentClassId;
    std::string profile = "lumoview.ini";
    bool buildThumbnails = false;        // new comment files get the engine's page thumbnails
    bool inPlace = false;                // running in place inside a container
    // A message box with an OK button and the icon (a message box's icon
    // style, 0 for none); a plain platform box when not set.
    std::function<void(const std::string& text, plat::UINT icon)> message;
    // Sends message to the parent of the main window, when the main window
    // has one (the window that contains the viewer); not set otherwise.
    std::function<void(unsigned message, std::uintptr_t wParam)> sendToParent;
};

// The one host of this process (the application sets it at start-up).
DocumentHost& documentHost() noexcept;

// The text of a resource string of the host's library; empty when it has none.
std::string documentString(plat::UINT id);
// Shows text through the host, with the icon when one is given.
void showDocumentMessage(const std::string& text, plat::UINT icon = 0);

// The comment trace: with the switch at 1, two lines appended to "qziview.trc"
// in the data home's log folder, "Logged on MM/DD/YY HH:MM:SS" and the
// prefix with the text. Any other switch writes nothing.
void commentTrace(int traceSwitch, std::string_view prefix, std::string_view text);
// Where the comment trace is written.
std::string commentTracePath();

// [Trace Comment] "Action" of the host's profile (0 when missing).
int readCommentTraceSwitch();

} // namespace viewer
