// services/print/tests/printlibrary.h — a Holdfast library on disk for the
// print service's tests and benchmark: documents added through the real
// commands, print configurations, print requests queued by the print
// command (28) as the client sends it, and the service's settings in the
// registry. No GoogleTest here: failures throw std::runtime_error.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace printtest {

inline constexpr const char* kService = "ORVDMPrintPlotManager";
inline constexpr const char* kLibrary = "PrintLibrary";

// A record of a kind, freed with the object.
struct Object {
    DmObj* object = nullptr;
    explicit Object(LONG kind);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    template <class T>
    T* as() { return reinterpret_cast<T*>(object); }
};

class PrintLibrary {
public:
    // Creates the repository and logs in; files of the documents go under inputs.
    explicit PrintLibrary(const std::filesystem::path& inputs);
    ~PrintLibrary();
    PrintLibrary(const PrintLibrary&) = delete;
    PrintLibrary& operator=(const PrintLibrary&) = delete;

    ClientLib* lib() { return lib_.get(); }
    // Stores a configuration object in the library.
    void write(DmObj* object);
    // A method-2 configuration of a printer with A4 paper, in a queue state.
    void printerConfiguration(const std::string& name, const std::string& printer, DWORD state = 0);
    DocId addDocument(const std::string& name, const std::string& content, const std::string& title);
    // A document of the library's class that holds no file.
    DocId addDocumentWithoutFile(const std::string& title);
    // The service's library in the registry: its sessions, a pass a second.
    void registerService(DWORD sessions = 1);
    // Queues print requests (A4, one copy, priority 5) as the client's print command does.
    void queuePrint(const std::vector<DocId>& docs, const std::string& config);
    std::vector<std::vector<BYTE>> printRequests();
    std::vector<std::vector<BYTE>> notificationRequests();
    void removeAllPrintRequests();
    HRESULT configurationCommand(DmObj* object, LONG code);

private:
    std::filesystem::path inputs_;
    std::unique_ptr<ClientLib> lib_;
};

std::string onePagePdf();

// The same on any logged-in library, in this process or served over SOAP.
void writeObject(ClientLib* lib, DmObj* object);
// A document of a class, its file written first.
DocId addDocumentTo(ClientLib* lib, const std::filesystem::path& file, const std::string& content,
                    const std::string& cls, const std::string& title);
void queuePrintOn(ClientLib* lib, const std::vector<DocId>& docs, const std::string& config);
// The service's one library in the registry: that record (its login kept),
// its sessions, a pass a second.
void registerServiceLibrary(const ClientLib& record, DWORD sessions);
// Registers the classes of a module of the suite, once.
void registerComServer(const char* module);
void writePrinterConfiguration(ClientLib* lib, const std::string& name, const std::string& printer, DWORD state = 0);
// A notification told about every print of a configuration, linked to it.
void writeNotificationOfPrints(ClientLib* lib, const std::string& config, const std::string& notification);
std::vector<std::vector<BYTE>> printRequestsOf(ClientLib* lib);
std::vector<std::vector<BYTE>> notificationRequestsOf(ClientLib* lib);

} // namespace printtest
