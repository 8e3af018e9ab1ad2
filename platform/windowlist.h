// platform/windowlist.h — the top-level windows of every program of the suite.
//
// Programs look for each other's windows by title ("wait until the viewer's
// window is there"). The windows of this process come from the window model.
// Those of other processes come from a small directory that every process
// keeps up to date: whenever one of its windows is created, destroyed, shown,
// hidden or renamed, a process rewrites its own file
//
//     <data home>/run/windows/<pid>-<start>.windows
//
// (start: the process's start time as the system counts it; written to a
// temporary name and renamed, so readers never see half a file), and removes
// it when its last window goes. Format, UTF-8, LF ends:
//
//     QANWINDOWS 1
//     <pid> TAB <program path>
//     <window id> TAB <1 visible | 0 hidden> TAB <class name> TAB <title>
//     ...
//
// Tabs and line breaks in titles and class names are written as blanks.
// Readers take at most 256 KiB and 1000 windows of a file, skip lines that do
// not have this form, and remove the file of a process that no longer runs.
// A process that ends without tidying up (killed) thus disappears from the
// list at the next listing. The start time is what tells: process ids come
// round within a minute on a busy machine, and a process given the id of one
// that was killed would otherwise be taken for it, its windows listed as
// there (a program waiting for that window would go on at once, a second
// instance would hand its work to one that is gone). A window of another
// process gets a handle of this process that stays valid while that process
// announces the window; it can be looked up (isWindow, windowTitle,
// windowProcessId) but not sent messages; a listing that no longer finds the
// window ends its handle, so that windows coming and going do not pile up
// handles in a long-running process.
#pragma once

#include "platform/export.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct TopLevelWindow {
    WindowHandle handle;
    std::uint32_t processId = 0;
    std::string program;   // the full path of the owning program
    std::string className;
    std::string title;
    bool visible = false;
    bool local = false;    // a window of this process
    // Windows of this process only:
    bool popup = false;            // a dialog: a pop-up window with a modal frame
    std::uint32_t threadId = 0;    // the thread it belongs to (currentThreadId of that thread)
};

// The calling thread's number, as the windows of this process carry it.
QAN_EXPORT std::uint32_t currentThreadId() noexcept;

// This process's windows, top first, then those other processes announce
// (the most recently updated process first, each in its own order).
QAN_EXPORT std::vector<TopLevelWindow> listTopLevelWindows() noexcept;

// The window that holds the control a live control handle names; any other
// handle as it is. A window opened for a control is owned by the control's
// window, as a top-level window's owner is always a top-level window.
QAN_EXPORT WindowHandle windowHoldingControl(WindowHandle handle) noexcept;

// Brings a top-level window forward: restored when minimised, then on top.
// A window of another process is asked to come forward through the window
// directory (a file "<pid>-<start>.forward" naming the window); its process
// does so when its window thread next pumps its messages, within a fraction
// of a second. False for a handle that names no live top-level window.
QAN_EXPORT bool bringWindowForward(WindowHandle window) noexcept;

// The folder of the window directory.
QAN_EXPORT std::string windowDirectoryFolder();

} // namespace plat
