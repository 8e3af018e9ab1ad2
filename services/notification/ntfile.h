// services/notification/ntfile.h — the notification request file: one INI
// file per request that reaches its send step, carrying everything a sender
// program needs (message, recipients, attachment, library, document and
// origin), built from the request, its notification configuration, the
// document's profile and the library.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"

#include <optional>
#include <string>
#include <vector>

namespace ntsrv {

// What the file asks of the library: the service's answers come from the
// library's searches and commands, a test's from its own tables.
class NotifyLibrary {
public:
    virtual ~NotifyLibrary() = default;
    // The user names that are members of the group.
    virtual std::vector<std::string> groupMembers(const std::string& group) = 0;
    // The users that hold the role for a document of that class and state,
    // and the groups that hold it (their members are asked for apart).
    struct RoleHolders {
        std::vector<std::string> users;
        std::vector<std::string> groups;
    };
    virtual RoleHolders roleHolders(const std::string& className, const std::string& state, const std::string& role) = 0;
    // A library user's mail address (groupware libraries); none when the
    // user or the address is missing.
    virtual std::optional<std::string> userMailAddress(const std::string& user) = 0;
    // The document of that id text copied into the folder: its path, or
    // empty.
    virtual std::string copyDocument(const std::string& docIdText, const std::string& folder) = 0;
};

struct FileInputs {
    const NotifyCfg* config = nullptr;
    const NotifyRequest* request = nullptr;   // its document id may get the file name
    const DmObj* profile = nullptr;           // none when not read
    const ClientLib* library = nullptr;
    std::string processorName;
    std::string statusWindow;                 // the ExternalMsgs value
    std::string folder;                       // the request's temporary folder
    std::string attachedFile;                 // attachment mode 2: the document's copy
    DocId docId{};                            // the request's document id, filled in place
};

// The recipient words of a configuration entry.
const char* recipientKindWord(DWORD kind);   // null for an unknown kind
const char* addressKindWord(DWORD kind);

// Cuts a document property's value into recipient items: at the first ";"
// of what remains, else at the first ","; trimmed; an empty item ends it.
std::vector<std::string> splitRecipientValue(const std::string& value);

// The request variables of the origin in the text ("%Queued By User%" ...);
// the text itself when no variable of the origin is named.
std::string substituteRequestVariables(const std::string& text, const NotifyRequest& request);

// The CompId of an origin type.
int componentIdOf(LONG originType);

// Writes the file into inputs.folder; its path, the recipient list for
// the history ("a;b;c", at most 512 characters) and whether any recipient
// was written. The parts are written one after the other; a part that fails
// leaves the others alone. An instant message carries no copy of the
// document (withAttachedFile false), only a pointer file naming it, which
// the message sender turns into the message's document reference.
struct BuiltFile {
    std::string path;
    std::string recipientList;
    bool anyRecipient = false;
    std::string writeError;   // the system's text when the file could not be written whole
};

// The Message-ID of the request's mail, without its angle brackets: made
// from the request's key and its library, so that every try of one request
// sends the same message. Empty for a request without a key.
std::string requestMessageId(const NotifyRequest& request, const ClientLib& library);
BuiltFile buildRequestFile(FileInputs& inputs, NotifyLibrary& library, bool withAttachedFile);

} // namespace ntsrv
