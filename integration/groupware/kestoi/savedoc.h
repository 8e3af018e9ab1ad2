// integration/groupware/kestoi/savedoc.h — saving groupware documents into a
// library, and the property exchange that fills their profiles.
#pragma once

#include "integration/groupware/kestoi/saveopts.h"

struct DocId;
struct AppIntOperation;

namespace kestoi {

// One operation record of the groupware integration, zero-filled, with the
// application's name and type and the window; freed with it.
struct Operation {
    VyxAppIntOperation op;
    Operation(int32_t cmd, HWND window);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    VyxAppIntDoc* entry(uint32_t i);
    // Appends the entry with the caller's profile (or none); the profile
    // stays the caller's and leaves the record before it is freed.
    void add(VyxAppIntDoc& entry, DmObj* lentProfile);
    // The API's result, else the record's status.
    HRESULT run();

private:
    bool lent_ = false;
};

HRESULT saveDoc(HWND window, const VARIANT& ids, const VARIANT& fieldName);
HRESULT saveOneDoc(OptionsArray& options, const AppIntegrationCfg& cfg, const std::string& library, IDispatch* workspace,
                   IDispatch* document, const VARIANT& fieldName, bool several, bool fieldGiven, HWND window);
HRESULT saveNote(SaveOptions& options, IDispatch* document, IDispatch* workspace, HWND window, const VARIANT& fieldName,
                 bool* cancelled, DocId* documentId);

// The file name of a document's save (the name step and the extension step).
std::string saveFileName(const SaveOptions& options, IDispatch* document, HRESULT* hr);
// The text file of an item kind (1 to 5); E_FAIL when it cannot be opened.
HRESULT saveItemKindAsText(int kind, const char* target, IDispatch* document);
// The attachment's source name as a plain file name unique in the folder.
std::string safeAttachmentName(const std::string& source, const std::string& folder);

// The library operations; results: 0, 2 cancelled, or a failure.
HRESULT selectLibrary(std::string* library, HWND window);
HRESULT addDocument(DocId* docId, const std::string& path, DmObj* profile, SaveOptions& options, HWND window);
HRESULT linkDocuments(const DocId& parent, const DocId& child, const std::string& library, HWND window);
inline constexpr HRESULT kUserCancelled = 2;

// From the groupware document into the profile (made when the first pair needs it).
HRESULT exchangeProperties(DmObj** profile, IDispatch* document, const std::string& library, HWND window);
HRESULT getDocPropValue(char* out, std::size_t size, const char* itemSpec, IDispatch* document);

}  // namespace kestoi
