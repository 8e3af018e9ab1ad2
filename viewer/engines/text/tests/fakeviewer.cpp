// A stand-in of the outside text viewer for the engine's own tests: a
// library named as the viewer, loaded from a folder of its own, whose
// "SCCVIEWER" windows answer as the document file tells them to. The file
// holds lines "key=value":
//   view=<answer to the view-file request>    info=<answer to the file information>
//   id=<file identifier>     pages=<pages counted in the file information, 0 none>
//   last=<index of the page the draw answers as the last one>
//   kind=<page kind>         text=<the one piece of text of every page, at base 1000>
// Every page is drawn black over its output area. Each request and each
// highlight is logged; FakeViewerLog gives the log and empties it.

#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/window.h"
#include "platform/windowclass.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string& log()
{
    static std::string text;
    return text;
}

class FakeViewer : public plat::Window {
protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        switch (message) {
        case sccvw::kViewFile: {
            const auto* r = reinterpret_cast<const sccvw::ViewFileRecord*>(lParam);
            std::ifstream in(sccvw::pathOf(*r));
            const bool opened = in.is_open();
            for (std::string line; std::getline(in, line);)
                if (const std::size_t eq = line.find('='); eq != std::string::npos)
                    script_[line.substr(0, eq)] = line.substr(eq + 1);
            log() += "view " + std::to_string(r->size) + ";";
            return number("view", opened ? 0 : -101);
        }
        case sccvw::kFileInfo: {
            auto* r = reinterpret_cast<sccvw::FileInfoRecord*>(lParam);
            r->fileId = static_cast<std::uint32_t>(number("id", 1));
            r->pageCount = static_cast<std::uint32_t>(number("pages", 1));
            log() += "info " + std::to_string(r->size) + ";";
            return number("info", 0);
        }
        case sccvw::kPageQuery: {
            auto* r = reinterpret_cast<sccvw::PageQueryRecord*>(lParam);
            r->pageKind = static_cast<std::uint32_t>(number("kind", 1));
            return 0;
        }
        case sccvw::kDrawPage: {
            auto* r = reinterpret_cast<sccvw::DrawPageRecord*>(lParam);
            log() += "draw " + std::to_string(r->pageIndex) + " " + std::to_string(r->pageWidth) + "x" +
                     std::to_string(r->pageHeight) + " (" + std::to_string(r->left) + "," + std::to_string(r->top) +
                     "," + std::to_string(r->right) + "," + std::to_string(r->bottom) + ");";
            if (const auto text = script_.find("text"); text != script_.end()) {
                Lent chars(text->second.data());
                sccvw::TextPieceRecord piece{1000, static_cast<std::int32_t>(text->second.size()), chars.id};
                plat::sendMessage(owner(), sccvw::kTextPiece, 0, reinterpret_cast<plat::LPARAM>(&piece));
            }
            if (plat::gdi::Dc* dc = sccvw::memoryDcOf(*r))
                dc->fillRect({r->left, r->top, r->right, r->bottom}, plat::gdi::BLACK_BRUSH);
            return static_cast<long>(r->pageIndex) >= number("last", 0) ? sccvw::kLastPage : sccvw::kOk;
        }
        case sccvw::kHighlight: {
            const auto* r = reinterpret_cast<const sccvw::HighlightRecord*>(lParam);
            log() += "highlight " + std::to_string(r->position) + " " + std::to_string(r->length) + ";";
            return static_cast<std::uint32_t>(wParam) == sccvw::kHighlightWParam ? 0 : -1;
        }
        case sccvw::kBeginDraw: log() += "begin;"; return 0;
        case sccvw::kDestroyFirst: log() += "end1;"; return 0;
        case sccvw::kDestroySecond: log() += "end2;"; return 0;
        default: return Window::onMessage(message, wParam, lParam);
        }
    }

private:
    struct Lent {
        explicit Lent(char* p) : id(plat::Slot<char>::adopt(p).id()) {}
        ~Lent() { plat::Slot<char>::fromId(id).release(); }
        std::uint32_t id;
    };
    long number(const char* key, long fallback) const
    {
        const auto at = script_.find(key);
        return at == script_.end() ? fallback : std::strtol(at->second.c_str(), nullptr, 10);
    }
    std::map<std::string, std::string> script_;
};

plat::Window* makeFakeViewer() { return new FakeViewer; }

struct Registration {
    Registration() { plat::registerWindowClass(sccvw::kWindowClass, &makeFakeViewer); }
    ~Registration() { plat::unregisterWindowClass(sccvw::kWindowClass); }
};
const Registration gRegistration;

} // namespace

extern "C" __attribute__((visibility("default"))) int SccVwRegisterViewer()
{
    return plat::registerWindowClass(sccvw::kWindowClass, &makeFakeViewer) || plat::isWindowClassRegistered(sccvw::kWindowClass)
               ? 1
               : 0;
}

extern "C" __attribute__((visibility("default"))) const char* FakeViewerLog()
{
    static std::string taken;
    taken = log();
    log().clear();
    return taken.c_str();
}
