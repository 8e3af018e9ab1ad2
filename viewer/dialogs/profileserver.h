// viewer/dialogs/profileserver.h — the viewer's client of a profile server:
// another program's automation object, registered with the viewer, that
// takes the files of a document into its queue.
#pragma once

#include "platform/dispatchdriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace viewer {

class DocumentFile;

class CProfileServer : public plat::DispatchDriver {
public:
    // Holds one more reference to the object, released with the wrapper.
    explicit CProfileServer(IDispatch* server) noexcept;

    // True when the server knows all five names; false when it lacks one
    // or fails. The viewer registers only a server that passes.
    bool ResolveNames() noexcept;
    std::int32_t FilesInQueue();
    bool StartNewFileList();
    bool AddFileToList(const std::string& path, const std::string& commentFile, std::int32_t firstPage);
    // False without a call when the name is not known.
    bool OnAddNewFiles();

private:
    DISPID onAddNewFiles_ = plat::DISPID_UNKNOWN, startNewFileList_ = plat::DISPID_UNKNOWN,
           addFileToList_ = plat::DISPID_UNKNOWN, registerDocument_ = plat::DISPID_UNKNOWN,
           filesInQueue_ = plat::DISPID_UNKNOWN;
};

// Hands every file of the document to each server, in registration order: a
// new list when a server's queue is empty, each file with its comment file
// (empty when that is not on disk) and the number of its first page in the
// document, then the announcement. A server's failure ends it with
// DispatchError. The caller closes the document after.
void SendDocumentToProfileServers(const std::vector<CProfileServer*>& servers, const std::vector<DocumentFile*>& files);

} // namespace viewer
