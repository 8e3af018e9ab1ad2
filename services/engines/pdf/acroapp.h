// services/engines/pdf/acroapp.h — the PDF application's automation objects
// as the assembly library drives them: the application, PDF documents,
// document views with their page views, and bookmarks. Pages, bookmarks and
// saving are libqpdf's; the application's plug-in "QANI:AdobeApi" is
// QanAdobePlugin, loaded by name at the application's start.
//
// A call that the application refuses raises an AutomationError (the
// dispatch exception), as the automation objects do; calls documented as
// answering a bool answer false instead.
#pragma once

#include "services/engines/acrobat-plugin/adobeapi.h"

#include <memory>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace acro {

// The menu item of the signing sequence, and the folder the application
// takes its batch sequences from.
inline constexpr const char* kSigningMenuItem = "AVSequenceMenuItemAtom-8";
std::string sequencesFolder();

struct AutomationError : std::runtime_error {
    AutomationError(std::string source, std::string description);
    std::string source;
    std::string description;
};

struct Document;   // an open document of the application
class App;

class PDDoc {
public:
    explicit PDDoc(App& app);
    ~PDDoc();
    bool open(const std::string& path);
    bool close();
    // Inserts pageCount pages (-3: all) of source from firstPage after page
    // insertAfter (-1: before the first, -2: after the last); flags 0x1000
    // brings the source's bookmarks along.
    bool insertPages(int insertAfter, PDDoc& source, int firstPage, int pageCount, int flags);
    int pageCount() const;
    bool create();
    std::string fileName() const;
    std::string instanceId() const;   // hexadecimal text, high digit first
    bool save(int flags, const std::string& path);
    // Whether the document was last written with a new signature.
    bool signedWhenWritten() const;

    std::shared_ptr<Document> document() const { return doc_; }
    void attach(std::shared_ptr<Document> doc) { doc_ = std::move(doc); }

private:
    App& app_;
    std::shared_ptr<Document> doc_;
};

class AVDoc;

class PageView {
public:
    explicit PageView(AVDoc& view) : view_(view) {}
    int pageNumber() const;

private:
    AVDoc& view_;
};

class AVDoc {
public:
    explicit AVDoc(App& app);
    ~AVDoc();
    bool open(const std::string& path, const std::string& title);
    PDDoc& pdDoc();
    PageView pageView() { return PageView(*this); }
    bool close(bool noSave);

    int currentPage = 0;

private:
    friend class App;
    App& app_;
    PDDoc doc_;
    bool open_ = false;
};

class PDBookmark {
public:
    // Takes the bookmark of that title (at any depth); false when none.
    bool getByTitle(PDDoc& doc, const std::string& title);
    // Shows the bookmark's page in the view.
    bool perform(AVDoc& view);

private:
    std::shared_ptr<Document> doc_;
    int page_ = -1;
};

// The plug-in's automation object.
class PluginApi {
public:
    PluginApi(const adobeapi::Handshake& calls, adobeapi::Object* object) : calls_(calls), object_(object) {}
    ~PluginApi();
    PluginApi(const PluginApi&) = delete;
    PluginApi& operator=(const PluginApi&) = delete;
    const adobeapi::Handshake& calls() const { return calls_; }
    adobeapi::Object* object() const { return object_; }

private:
    const adobeapi::Handshake& calls_;
    adobeapi::Object* object_;
};

class App {
public:
    App();
    ~App();
    // The named interface of a plug-in; null when no plug-in offers it.
    std::unique_ptr<PluginApi> getInterface(const std::string& name);
    bool closeAllDocs();
    bool exit();
    // Lists the batch sequence file at that menu item.
    void listSequence(const std::string& menuItem, const std::string& path);
    // Runs the batch sequence of that menu item: its scripts on every open
    // document, each saved over its file afterwards. false when there is
    // no readable sequence at that item.
    bool runSequence(const std::string& menuItem);

    // For the documents and views.
    void opened(const std::shared_ptr<Document>& doc);
    void closed(const std::shared_ptr<Document>& doc);
    void viewOpened(AVDoc* view);
    void viewClosed(AVDoc* view);
    std::vector<std::string> errorsReported;   // what the plug-in handed the support functions
    std::vector<std::string> console;          // what scripts printed, and their uncaught errors

private:
    static int documentCount(void* context);
    static int documentAt(void* context, int index, adobeapi::HostDocument* out);
    static int activeView(void* context, adobeapi::HostDocument* out, int* currentPage);
    static void reportError(void* context, const char* text);
    static int executeMenuItem(void* context, const char* name);

    std::vector<std::shared_ptr<Document>> documents_;
    std::vector<AVDoc*> views_;
    std::vector<std::pair<std::string, std::string>> sequences_;   // menu item, file
    adobeapi::Host host_{};
    adobeapi::Handshake plugin_{};
    bool pluginLoaded_ = false;
};

} // namespace acro
