// viewer/docauto/doccommands.h — commands the viewer document handles: open
// its file in the program the desktop associates with it, save its
// annotations, and hand its files to the profile servers.
#pragma once

#include <string>

namespace viewer {

class CViewDoc;

// Opens path with the program associated with its type, started with an
// argument vector (never through a shell). Answers as the shell's open
// does: above 32 when started; 2 file not found, 5 access denied, 8 out of
// memory, 31 no association, 0 any other failure.
int ShellOpenFile(const std::string& path);
// The resource string shown for a failed open's result (62003 to 62020).
unsigned ShellOpenMessageId(int result);
// The command: the document's current file opened in its program; a failure
// is shown with its message. True when the program started.
bool OpenInAssociatedProgram(CViewDoc& document);

// The save command: the annotations and comment files of every page. A
// comment file that exists but cannot be opened for reading and writing, or
// a save that fails, shows message 702 with the path; false then.
bool SaveAnnotationsCommand(CViewDoc& document);

// Every file of the document to each profile server the program has
// registered; then the document's window is closed. A server's failure is
// shown and keeps the document open.
bool PutDocumentInRepository(CViewDoc& document);

} // namespace viewer
