// viewer/frames/embedding.h — the viewer document a container program
// creates through the class registry and drives by name:
//
//   AddFile(path)                       the file's pages join the document; true when it
//                                       has more pages than before
//   PageCount                           the document's pages (property)
//   ActivateInPlace(frameWindow, documentWindow, left, top, right, bottom)
//                                       in place: the page at the rectangle of the
//                                       container's document window, the bars in its
//                                       frame window (X window ids); true when active
//   Deactivate()                        the frame, bars and view go; the windows are
//                                       the container's again
//   InPlaceActive                       whether it is active in place (property)
#pragma once

#include "viewer/frames/inplaceframe.h"

#include "platform/unknown.h"

#include <functional>

namespace viewer {

// Runs the call on the thread of the document's windows and waits for it.
using OnWindowThread = std::function<void(const std::function<void()>&)>;

// A new embedded document with one reference. With its last reference it is
// destroyed through onThread (at once without), and ended tells the program.
plat::IDispatch* createEmbeddedDocument(InPlaceFrameHost host, OnWindowThread onThread = nullptr,
                                        std::function<void()> ended = nullptr);

} // namespace viewer
