// viewer/dialogs/imagefix.h — the viewer's client of the image-fix server,
// another program's automation object that converts image files in place:
// whether the server is installed, the server itself and its file-to-file
// converter, each with its member ids found once per process.
#pragma once

#include "platform/dispatchdriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

class DocumentFile;

inline constexpr const char* kImageFixProgId = "qzImageFix.Server.1";

// Whether the ProgID names a class; asked at the first call only, so a
// server installed while the viewer runs is seen at its next start.
bool IsImageFixAvailable();
// Forgets the answer, as a new start of the viewer would.
void ResetImageFixAvailability() noexcept;

class CImageFixConverter : public plat::DispatchDriver {
public:
    // Takes the object, released with the driver.
    explicit CImageFixConverter(IDispatch* object) noexcept { AttachDispatch(object, true); }
    bool BindNames();
    bool SetInputFileName(const std::string& path);
    bool SetOutputFileName(const std::string& path);
    bool Configure();
    bool Convert();
    bool CloseObject();

private:
    std::int32_t reserved_ = 0;
};

class CImageFixServer : public plat::DispatchDriver {
public:
    // Makes the server's object; DispatchError with the failure's code when
    // it cannot be made.
    CImageFixServer();
    bool BindNames();
    bool CloseObject();
    // The server's converter, its names bound; null when the server gives none.
    std::unique_ptr<CImageFixConverter> GetFileToFileObject();
    // Whether the server converts files of the engine's file-type code.
    bool IsFileTypeSupported(std::int32_t fileType);

private:
    std::int32_t reserved_ = 0;
};

// The application's one server, made at the first request and closed at exit.
class ImageFixClient {
public:
    ~ImageFixClient() { Shutdown(); }
    // The server: the one held, or a new one (null when none is installed);
    // DispatchError when it cannot be made.
    CImageFixServer* Server();
    bool HasServer() const noexcept { return server_ != nullptr; }
    // CloseObject on the server and its release; a failing close is dropped.
    void Shutdown() noexcept;

private:
    std::unique_ptr<CImageFixServer> server_;
};

// Chooses the files to fix among the document's (the file selection dialog):
// false when the user gave up.
using ImageFixChooser = std::function<bool(CImageFixServer& server, std::vector<DocumentFile*>& chosen)>;

// Fixes chosen files of the document: the converter is taken from the
// server, the chooser asked, the converter configured (a refusal stops), and
// each chosen file converted into a new file beside it, which takes the
// file's place only when the converter answered true and wrote something; a
// file that failed stays byte for byte as it was, the new file is removed and
// the files after it are not converted (failed names it). The converter is
// closed and released on every way out; DispatchError from the server is
// passed on after that. The files converted, in order (the caller reloads
// them); empty when nothing was chosen or no converter given.
std::vector<DocumentFile*> FixDocumentFiles(CImageFixServer& server, const ImageFixChooser& choose,
                                            DocumentFile** failed = nullptr);

} // namespace viewer
