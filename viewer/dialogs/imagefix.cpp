// viewer/dialogs/imagefix.cpp — the image-fix server client.
#include "viewer/dialogs/imagefix.h"

#include "viewer/dialogs/documentfile.h"

#include "platform/com.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace viewer {
namespace {

// Has a separate automation server repair the image files of a document. ImageFixClient starts the
// server on first use, the server hands out a converter object, and FixDocumentFiles runs the
// chosen files through that converter one at a time. Each result goes to a new file beside the
// original and is renamed over it only once it is found to be non-empty. Member ids are kept in
// two file-wide sets, so BindNames has to run before a member is called.
int gAvailable = -1;

// Shared by all server objects: an id once bound is used for later ones without asking them. The
// converter has a set of its own because Configure and CloseObject exist on both objects and may
// have different ids there.
struct ServerIds {
    DISPID configure = plat::DISPID_UNKNOWN, closeObject = plat::DISPID_UNKNOWN, fileToFile = plat::DISPID_UNKNOWN,
           bitmapToBitmap = plat::DISPID_UNKNOWN, typeSupported = plat::DISPID_UNKNOWN;
};
struct ConverterIds {
    DISPID convert = plat::DISPID_UNKNOWN, configure = plat::DISPID_UNKNOWN, closeObject = plat::DISPID_UNKNOWN,
           input = plat::DISPID_UNKNOWN, output = plat::DISPID_UNKNOWN;
};
ServerIds gServerIds;
ConverterIds gConverterIds;

} // namespace

bool IsImageFixAvailable()
{
    // -1 means not looked up yet, 0 not registered, 1 registered. Only the ProgID is resolved and
    // no server is started, so creating one can still fail after a yes. The answer is kept until
    // ResetImageFixAvailability.
    if (gAvailable < 0) {
        CLSID clsid{};
        gAvailable = SUCCEEDED(plat::clsidFromProgId(kImageFixProgId, &clsid)) ? 1 : 0;
    }
    return gAvailable == 1;
}

void ResetImageFixAvailability() noexcept { gAvailable = -1; }

bool CImageFixConverter::BindNames()
{
    bindDispatchNames(*this, {{"Convert", &gConverterIds.convert},
                              {"Configure", &gConverterIds.configure},
                              {"CloseObject", &gConverterIds.closeObject},
                              {"SetInputFileName", &gConverterIds.input},
                              {"SetOutputFileName", &gConverterIds.output}});
    return true;
}

bool CImageFixConverter::SetInputFileName(const std::string& path)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(path));
    return InvokeBool(gConverterIds.input, std::move(args));
}

bool CImageFixConverter::SetOutputFileName(const std::string& path)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofText(path));
    return InvokeBool(gConverterIds.output, std::move(args));
}

bool CImageFixConverter::Configure() { return InvokeBool(gConverterIds.configure); }
bool CImageFixConverter::Convert() { return InvokeBool(gConverterIds.convert); }
bool CImageFixConverter::CloseObject() { return InvokeBool(gConverterIds.closeObject); }

CImageFixServer::CImageFixServer()
{
    // The constructor either ends with an object attached or throws; the names are bound in a
    // separate step.
    if (const HRESULT hr = CreateDispatch(kImageFixProgId); FAILED(hr))
        throw plat::DispatchError(hr, "The image-fix server could not be started");
}

bool CImageFixServer::BindNames()
{
    bindDispatchNames(*this, {{"Configure", &gServerIds.configure},
                              {"CloseObject", &gServerIds.closeObject},
                              {"GetFileToFileObject", &gServerIds.fileToFile},
                              {"GetBitmapToBitmapObject", &gServerIds.bitmapToBitmap},
                              {"IsFileTypeSupported", &gServerIds.typeSupported}});
    return true;
}

bool CImageFixServer::CloseObject() { return InvokeBool(gServerIds.closeObject); }

std::unique_ptr<CImageFixConverter> CImageFixServer::GetFileToFileObject()
{
    IDispatch* object = InvokeObject(gServerIds.fileToFile);
    if (!object)
        return nullptr;
    // The driver owns the reference from here; a failing bind releases it.
    auto converter = std::make_unique<CImageFixConverter>(object);
    converter->BindNames();
    return converter;
}

bool CImageFixServer::IsFileTypeSupported(std::int32_t fileType)
{
    std::vector<plat::Variant> args;
    args.push_back(plat::Variant::ofI4(fileType));
    return InvokeBool(gServerIds.typeSupported, std::move(args));
}

CImageFixServer* ImageFixClient::Server()
{
    if (server_)
        return server_.get();
    if (!IsImageFixAvailable())
        return nullptr;
    // Held in a local first: when the constructor throws, server_ stays empty and the next call
    // tries again.
    auto server = std::make_unique<CImageFixServer>();
    server_ = std::move(server);
    server_->BindNames();
    return server_.get();
}

void ImageFixClient::Shutdown() noexcept
{
    if (!server_)
        return;
    try {
        server_->CloseObject();
    } catch (const plat::DispatchError&) {
        // The viewer is closing: a server that fails to close is let go all the same.
    }
    server_.reset();
}

namespace {

// An empty file beside path for the converter's output; empty when none can be made.
std::string newFileBeside(const std::string& path)
{
    // mkstemp fills in the six X's in place and creates the file, which reserves the name. Staying
    // in the folder of path keeps the later rename within one directory. The descriptor is closed
    // at once, since the converter is given only the name.
    std::string name = path + ".fixXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

} // namespace

// Returns the files that were replaced and stops at the first failure: if the second of three
// fails, the result holds the first, *failed is the second and the third is not tried. An empty
// result with *failed null means that no conversion was attempted. When an exception gets out,
// files already replaced stay replaced and *failed is still null.
std::vector<DocumentFile*> FixDocumentFiles(CImageFixServer& server, const ImageFixChooser& choose,
                                            DocumentFile** failed)
{
    if (failed)
        *failed = nullptr;
    std::unique_ptr<CImageFixConverter> converter = server.GetFileToFileObject();
    if (!converter)
        return {};
    std::vector<DocumentFile*> chosen, fixed;
    std::string pending;   // the new file of the conversion under way
    try {
        // The chooser gets the server so that it can ask about file types; Configure is called
        // only when there is something to convert.
        if (choose(server, chosen) && !chosen.empty() && converter->Configure()) {
            for (DocumentFile* file : chosen) {
                const std::string path = file->FilePath();
                // From here until the clear below, pending names a file that has to be removed if
                // the conversion does not finish; both clean-up paths rely on that.
                pending = newFileBeside(path);
                bool converted = false;
                if (!pending.empty()) {
                    converter->SetInputFileName(path);
                    converter->SetOutputFileName(pending);
                    const bool done = converter->Convert();
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(pending, ec);
                    // The new file was created empty, so a size of 0 shows that nothing was
                    // written even if Convert answered true.
                    if (done && !ec && size > 0) {
                        std::filesystem::rename(pending, path, ec);   // one folder: the file is replaced whole
                        converted = !ec;
                    }
                }
                if (!converted) {
                    // The original is still as it was, because the rename is the only step here
                    // that touches it.
                    if (!pending.empty())
                        ::unlink(pending.c_str());
                    if (failed)
                        *failed = file;
                    break;
                }
                // The rename has used up the name, so an exception from a later step must not try
                // to remove it.
                pending.clear();
                fixed.push_back(file);
            }
        }
    } catch (...) {
        if (!pending.empty())
            ::unlink(pending.c_str());
        try {
            converter->CloseObject();
        } catch (const plat::DispatchError&) {
            // The first failure is the one reported.
        }
        throw;
    }
    // Also reached after a failed file or a declined choice, so the converter is told to close on
    // those paths too.
    converter->CloseObject();
    return fixed;
}

} // namespace viewer
