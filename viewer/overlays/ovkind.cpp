// viewer/overlays/ovkind.cpp — what the drawn annotation kinds share.

#include "viewer/overlays/ovkind.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"

#include "platform/gdisurface.h"

#include <cstring>

namespace qzov {

// Gives the annotation kinds their common steps: defaults and a name at attach, ending or
// forgetting an edit, the choice of raster operation, and the packing of class data. Managers and
// other edited annotations are checked with isLive before use, since a stored pointer can outlast
// its object. The writer and the reader each walk one buffer through at_; the reader checks what
// is left, while the writer relies on its caller for enough room.
int ovFinishAttach(CqzOvBase& a, bool* copied)
{
    CqzOvBase* defaults = ovApp().FindDefault(a.typeCode);
    if (copied)
        *copied = defaults && defaults != &a;
    // Copied before the name is set, so the name from makeName is the one that stands.
    if (defaults && defaults != &a)
        a.CopyFrom(*defaults);
    const std::string name = COvHost::isLive(a.manager) ? a.manager->makeName() : std::string();
    if (name.empty())
        return 0;
    a.SetName(name);
    return 1;
}

void ovEndOtherEdit(CqzOvBase& a)
{
    if (COvHost::isLive(a.manager))
        if (CqzOvBase* other = a.manager->objectUnderEdit(); other && other != &a && CqzOvBase::isLive(other))
            other->EndEdit(1, nullptr);
}

void ovForgetEdit(CqzOvBase& a)
{
    a.editing = 0;
    // Cleared only when it is this annotation, so the edit of another one goes on.
    if (COvHost::isLive(a.manager) && a.manager->objectUnderEdit() == &a)
        a.manager->setObjectUnderEdit(nullptr);
}

int ovDeleteAfterEdit(COvHost* host, int index, QzOvRepaint* repaint)
{
    host->selectEntry(index, true);
    const int result = host->deleteSelected(repaint);   // the annotation is gone from here on
    if (index > 0)
        host->selectEntry(index - 1, true);
    return result;
}

int ovKindRop(const CqzOvBase& a) noexcept { return a.transparent ? kR2MaskPen : kR2CopyPen; }

bool ovPrintsTransparent(const CqzOvBase& a, const plat::gdi::Dc& dc)
{
    return a.transparent && ovApp().makeTransparentWhite == 1 && dc.technology() == plat::gdi::DT_RASPRINTER;
}

OvDcState::OvDcState(plat::gdi::Dc* dc) : dc_(dc), state_(dc ? dc->saveDC() : 0) {}

OvDcState::~OvDcState()
{
    // state_ is 0 for a null context as well as for a failed save, so neither is restored.
    if (state_)
        dc_->restoreDC(state_);
}

void OvClassDataWriter::i32(std::int32_t v)
{
    // Shifting the unsigned form is well defined for negative values too: -2 goes out as FF FF FF
    // FE.
    const auto u = static_cast<std::uint32_t>(v);
    out_[at_++] = static_cast<plat::BYTE>(u >> 24);
    out_[at_++] = static_cast<plat::BYTE>(u >> 16);
    out_[at_++] = static_cast<plat::BYTE>(u >> 8);
    out_[at_++] = static_cast<plat::BYTE>(u);
}

void OvClassDataWriter::u16(std::uint16_t v)
{
    out_[at_++] = static_cast<plat::BYTE>(v >> 8);
    out_[at_++] = static_cast<plat::BYTE>(v);
}

void OvClassDataWriter::bytes(const void* data, std::size_t size)
{
    if (size)
        std::memcpy(out_ + at_, data, size);
    at_ += size;
}

bool OvClassDataReader::bytes(void* out, std::size_t size)
{
    // Compared with what is left, not by adding size to at_, so a huge size cannot wrap round.
    if (left() < size)
        return false;
    if (size)
        std::memcpy(out, in_ + at_, size);
    at_ += size;
    return true;
}

bool OvClassDataReader::i32(std::int32_t& v)
{
    if (left() < 4)
        return false;
    const plat::BYTE* p = in_ + at_;
    v = static_cast<std::int32_t>(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                                  std::uint32_t(p[3]));
    at_ += 4;
    return true;
}

bool OvClassDataReader::u16(std::uint16_t& v)
{
    if (left() < 2)
        return false;
    v = static_cast<std::uint16_t>(in_[at_] << 8 | in_[at_ + 1]);
    at_ += 2;
    return true;
}

} // namespace qzov
