// viewer/docauto/doccommands.cpp — the document's own commands.
#include "viewer/docauto/doccommands.h"

#include "viewer/docauto/docauto.h"
#include "viewer/dialogs/documentfile.h"
#include "viewer/dialogs/profileserver.h"
#include "viewer/document/docapp.h"
#include "viewer/document/dochost.h"
#include "viewer/document/viewdoc.h"
#include "viewer/document/viewfileobject.h"

#include "platform/association.h"
#include "platform/dispatchdriver.h"
#include "platform/winerror.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace viewer {

namespace doccommands_impl {

// Runs the document's commands and turns each outcome into a boolean, with a message shown on
// failure. Opening a file passes a number in the shell's style from ShellOpenFile to
// ShellOpenMessageId, so both must agree on the codes. Saving and handing over to the profile
// servers show their own failures, and the window is asked to close only after the servers have
// taken the files.
constexpr int kStarted = 42;   // any value above 32
constexpr int kNoAssociation = 31;

// Every value returned here is 32 or below, so a failure can never pass the caller's test for a
// started program. An error without a case becomes 0.
int shellResultOf(plat::DWORD error)
{
    switch (error) {
    case plat::ERROR_FILE_NOT_FOUND: return 2;
    case plat::ERROR_PATH_NOT_FOUND: return 3;
    case plat::ERROR_ACCESS_DENIED: return 5;
    case plat::ERROR_NOT_ENOUGH_MEMORY: return 8;
    case plat::ERROR_NO_ASSOCIATION: return kNoAssociation;
    default: return 0;
    }
}

} // namespace doccommands_impl

using namespace doccommands_impl;

int ShellOpenFile(const std::string& path)
{
    std::string program;
    // The lookup comes first, so a missing file or association ends here and nothing is started.
    if (const plat::DWORD found = plat::findExecutable(path, &program); found != 0)
        return shellResultOf(found);
    const plat::DWORD started = plat::startUserProgram({program, path});
    return started == 0 ? kStarted : shellResultOf(started);
}

unsigned ShellOpenMessageId(int result)
{
    // Codes without a row, such as 1 or 32, fall through to 62020.
    static constexpr std::pair<int, unsigned> kMessages[] = {
        {0, 62003},  {2, 62004},  {3, 62005},  {5, 62006},  {6, 62007},  {8, 62008},
        {10, 62009}, {11, 62010}, {12, 62011}, {13, 62012}, {14, 62013}, {15, 62014},
        {16, 62015}, {19, 62016}, {20, 62017}, {21, 62018}, {31, 62019},
    };
    for (const auto& [code, id] : kMessages)
        if (code == result)
            return id;
    return 62020;
}

bool OpenInAssociatedProgram(CViewDoc& document)
{
    const int result = ShellOpenFile(document.CurrentFile());
    if (result > 32)
        return true;
    const unsigned id = ShellOpenMessageId(result);
    showDocumentMessage(documentText(id, result == kNoAssociation ? "There is no application associated with this file."
                                                                  : "The file could not be opened."));
    return false;
}

bool SaveAnnotationsCommand(CViewDoc& document)
{
    const std::string& path = document.CurrentFile();
    const std::string comment = CViewFileObject::MakeCommentName(path);
    const auto fail = [&] {
        std::string text = documentText(702, "The annotations of %s could not be saved.");
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, path);   // the path as it is, never read as a format
        showDocumentMessage(text);
        return false;
    };
    // ENOENT is let through: a document that has no comment file yet can still be saved.
    if (::access(comment.c_str(), R_OK | W_OK) != 0 && errno != ENOENT)
        return fail();
    // Editing must end before the save below, which writes the annotations.
    if (const auto view = document.GetPageView())
        view->StopAnnotationEditing();
    // fail() runs only when the save answers false, and its own false becomes the result.
    return document.OnSaveDocument(path.c_str()) || fail();
}

bool PutDocumentInRepository(CViewDoc& document)
{
    // Kept in a named variable so that the references outlive the call that sends the files.
    std::vector<ViewFileRef> refs = viewFileRefs(document.Files());
    try {
        SendDocumentToProfileServers(documentAutomationHost().ProfileServers(), documentFiles(refs));
    } catch (const plat::DispatchError& error) {
        showDocumentMessage(error.what());
        return false;
    }
    // Reached only when no server threw, so a failed transfer leaves the window open.
    documentAutomationHost().PostClose(document);
    return true;
}

} // namespace viewer
