// The note server as the item tests play it: "Varnholme.Note.1", a class of
// the COM layer whose objects draw a yellow sheet with a dark border, are
// 5000 by 3000 HIMETRIC, keep their text and remember the last verb run.
#include "viewer/document/itemobject.h"

#include "platform/comserver.h"

#include <cstring>
#include <string>

namespace {

using namespace viewer;

constexpr plat::CLSID kNoteClassId = plat::guidLiteral("{8D4A51E2-0C7B-4E36-A1F9-6B2E3D7C9A14}");

class Note : public IItemObject {
public:
    void* findInterface(plat::REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IItemObject, static_cast<IItemObject*>(this)}});
    }
    plat::HRESULT Draw(plat::gdi::Dc& dc, const plat::gdi::RECT& r, plat::DWORD aspect) override
    {
        const plat::gdi::DcBrush brush = dc.selectBrush({plat::gdi::BS_SOLID, aspect == kAspectIcon ? 0xFF8000u
                                                                                                   : 0x80FFFFu});
        const plat::gdi::DcPen pen = dc.selectPen({plat::gdi::PS_SOLID, 1, 0x004060});
        dc.rectangle(r.left, r.top, r.right, r.bottom);
        dc.selectPen(pen);
        dc.selectBrush(brush);
        return plat::S_OK;
    }
    plat::HRESULT GetExtent(plat::DWORD, ItemSize* size) override
    {
        *size = {5000, 3000};
        return plat::S_OK;
    }
    plat::HRESULT DoVerb(plat::LONG verb) override
    {
        text = "verb " + std::to_string(verb);
        return plat::S_OK;
    }
    plat::HRESULT Save(std::uint8_t* buffer, std::uint32_t* size) override
    {
        if (buffer) {
            if (*size < text.size())
                return plat::E_FAIL;
            std::memcpy(buffer, text.data(), text.size());
        }
        *size = std::uint32_t(text.size());
        return plat::S_OK;
    }
    plat::HRESULT Load(const std::uint8_t* data, std::uint32_t size) override
    {
        text.assign(reinterpret_cast<const char*>(data), size);
        return plat::S_OK;
    }

private:
    std::string text = "note";
};

const plat::ComClassRegistration kNoteRegistration = {
    kNoteClassId, "Sticky Note", "Varnholme.Note.1", "Varnholme.Note", "Apartment", nullptr, false, false};
const plat::ComClassEntry kClasses[] = {{kNoteRegistration, plat::createComObject<Note>}};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
