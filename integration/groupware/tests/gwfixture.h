// integration/groupware/tests/gwfixture.h — a groupware server with a mail
// database the stand-in client works on, and a desktop of the test's own
// behind the integration API that records what the integration asks of it.
#pragma once

#include "integration/groupware/client/velcorcall.h"
#include "integration/groupware/kestoi/kestoi.h"

#include "core/objects/records/clientcfgrecords.h"
#include "platform/headless.h"
#include "platform/module.h"

#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gwtest {

using kesto::Ref;
using plat::Variant;

inline constexpr const char* kServer = "groupware";
inline constexpr const char* kMailPath = "mail/alee.znq";

// The server (made once per run by velcorsetup), the session of its user
// and the stand-in's classes registered.
struct GroupwareServer {
    static GroupwareServer& get();
    kesto::ConnectionPtr connection;
    Ref mail;   // the store's mail database
};

// A value of an item: a text, a number, or a date (seconds since 1970).
struct ItemValue {
    std::vector<std::string> texts;
    bool date = false;
    double seconds = 0;
};
struct FileAttachment {
    std::string source;
    std::string content;
};
struct MailSpec {
    std::map<std::string, std::vector<std::string>> items;   // text items
    std::map<std::string, double> dates;                      // date items
    std::string bodyItem = "Body";
    std::string body;
    std::vector<FileAttachment> files;
};
// A saved document of the mail database; its note id.
uint32_t makeDocument(const MailSpec& spec);
// The same in a database of another server's session.
uint32_t makeDocument(const MailSpec& spec, const kesto::ConnectionPtr& connection, const Ref& database);
// The stand-in's document of a note id (through its session), or null.
kestoi::Dispatch standInDocument(uint32_t noteId);
bool documentExists(uint32_t noteId);

// ---- The desktop behind the integration API
struct AddedDocument {
    std::string fileName;
    std::string content;
    std::string mapping;
    uint32_t opFlags = 0;
    std::string library;
    std::map<std::string, std::string> attributes;   // the profile's values given
    bool hadProfile = false;
    std::string itemId;   // the id handed back
};
struct Link {
    std::string parent, child, library;
};
struct ExchangePair {
    DWORD mode = 1;
    std::string attribute, spec, constant;
};
struct ExchangeConfig {
    std::string name;
    DWORD appType = 10;
    DWORD askMode = 2;
    std::vector<ExchangePair> pairs;
};

// A copy operation (10) the integration asked for.
struct CopyCall {
    uint32_t callFlags = 0, opFlags = 0, maxDocs = 0;
    std::string fileSpec, folder;
    std::vector<std::string> itemIds;   // of the documents given
};

class Desktop {
public:
    Desktop();    // installs itself behind the integration API
    ~Desktop();   // and puts the API back
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool running = true;
    bool cancelLibrarySelection = false;
    std::string library = "Default";
    std::unique_ptr<AppIntegrationCfg> cfg;
    std::vector<ExchangeConfig> exchange;

    // What the user picks in a copy operation: the files written to its
    // folder (a pointer file names the documents given); the answer.
    std::vector<FileAttachment> picks;
    int32_t copyAnswer = 0;
    // Called before each add with its number from 0 (a test's user acts there).
    std::function<void(std::size_t)> onAdd;

    // What it did.
    std::vector<CopyCall> copies;
    std::vector<std::string> written;   // the files copy operations wrote
    std::vector<int32_t> operations;
    std::vector<AddedDocument> added;
    std::vector<Link> links;
    std::vector<std::string> errors;   // texts of the error display
    int starts = 0;
    int profilesFetched = 0;

    // A form mapping of the configuration.
    void setMapping(std::size_t index, const std::string& name, const std::string& forms, DWORD flags1, DWORD flags2 = 0,
                    const std::string& nameText = {});
    void setMenuEntry(std::size_t index, DWORD action, const std::string& label);

    static Desktop* current;
};

// First-flags words of a mapping from their fields.
DWORD mappingFlags(DWORD kind, DWORD format, DWORD naming, DWORD deleteAfter, DWORD saveType, bool noAttachmentsOnly = false,
                   DWORD prompt = 0);

std::string readFile(const std::filesystem::path& p);
std::string stringsFile();

// ---- The stand-in's window state and call log, through its module.
plat::ModuleHandle clientModule();
void callLog(bool on);
std::string callLogText();
void openDatabase(const char* path);
void openDocument(uint32_t id, bool isNew, const char* field);

// A VT_ARRAY|VT_UI4 of the ids, as the menu add-in passes them.
struct IdArray {
    VARIANT v;
    explicit IdArray(std::vector<uint32_t> ids);
    ~IdArray();
    IdArray(const IdArray&) = delete;
    IdArray& operator=(const IdArray&) = delete;
};
// An omitted argument.
VARIANT missing();


// ---- The SMTP server: aiosmtpd on loopback, each message kept as a file
class SmtpServer {
public:
    explicit SmtpServer(const std::filesystem::path& folder);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;
    const std::string& port() const { return port_; }   // empty when it did not start
    // The messages received so far, as files in order of arrival.
    std::vector<std::filesystem::path> messages() const;

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string port_;
};

// A received message as Python's email package reads it.
struct ReadMail {
    std::string from, to, subject, body;
    std::vector<std::pair<std::string, std::string>> files;   // name, content
    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (const auto& f : files)
            names.push_back(f.first);
        return names;
    }
};

ReadMail readMail(const std::filesystem::path& eml);

}  // namespace gwtest
