// services/print/tests/servedprintlibrary.h — the library "Default" that a
// qanserver process makes on its first start in the data home and serves
// over SOAP on loopback, logged in to from this process as a client is, for
// the print service's end-to-end test and benchmark. No GoogleTest here:
// failures throw std::runtime_error.
#pragma once

#include "services/print/tests/printlibrary.h"

#include "tests/support/childprocess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace printtest {

class ServedPrintLibrary {
public:
    // Starts qanserver on the data home (QAN_HOME) with that administrator's
    // password and logs in to its library; documents' files go under inputs.
    ServedPrintLibrary(const std::filesystem::path& inputs, const std::string& adminPassword);
    ~ServedPrintLibrary();
    ServedPrintLibrary(const ServedPrintLibrary&) = delete;
    ServedPrintLibrary& operator=(const ServedPrintLibrary&) = delete;

    ClientLib* lib() { return lib_.get(); }
    const std::string& url() const { return url_; }
    const std::string& serverOutput() { return server_.output(); }

    // A document of the starter library's class "Document".
    DocId addDocument(const std::string& name, const std::string& content, const std::string& title);
    void queuePrint(const std::vector<DocId>& docs, const std::string& config) { queuePrintOn(lib(), docs, config); }
    std::vector<std::vector<BYTE>> printRequests() { return printRequestsOf(lib()); }
    // The print service's one library: this one, over SOAP, its login kept.
    void registerService(DWORD sessions);

private:
    std::filesystem::path inputs_;
    std::string password_;
    qantest::Child server_;
    std::string url_;
    std::unique_ptr<ClientLib> lib_;
    std::unique_ptr<ClientLib> listed_;   // the record as listed, with the password, before the login
};

} // namespace printtest
