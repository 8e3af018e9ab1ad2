// viewer/overlays/ovkind.h — what the drawn annotation kinds share: the
// finishing steps of their attach, the raster operation and printer case of
// their drawing, a device-context state guard and the big-endian fields of
// their class data in the object record.
#pragma once

#include "viewer/overlays/ovbase.h"

#include <cstddef>
#include <cstdint>

namespace plat::gdi {
class Dc;
}

namespace qzov {

// After the base attach: the attributes of the kind's defaults object are
// copied in and the manager names the annotation; 0 when no name can be had.
// copied (when given) tells whether there was a defaults object to copy.
int ovFinishAttach(CqzOvBase& annotation, bool* copied = nullptr);

// What the kinds with an edit mode share:
// another annotation of the manager under edit ends its edit, keeping it;
void ovEndOtherEdit(CqzOvBase& annotation);
// the edit of an annotation on its way out ends without what ending it may
// lead to (no deletion, no selection), and the manager forgets it;
void ovForgetEdit(CqzOvBase& annotation);
// an annotation its edit left empty is selected at its index and deleted,
// and the one before it selected: the deletion's result.
int ovDeleteAfterEdit(COvHost* host, int index, QzOvRepaint* repaint);

// R2_MASKPEN for a transparent annotation, else R2_COPYPEN.
int ovKindRop(const CqzOvBase& annotation) noexcept;

// A transparent annotation on a raster printer, with "MakeTransparent white"
// set, is printed without covering the page beneath.
bool ovPrintsTransparent(const CqzOvBase& annotation, const plat::gdi::Dc& dc);

// Saves the context's state for one drawing and puts it back at its end.
class OvDcState {
public:
    explicit OvDcState(plat::gdi::Dc* dc);
    ~OvDcState();
    OvDcState(const OvDcState&) = delete;
    OvDcState& operator=(const OvDcState&) = delete;
    bool saved() const noexcept { return state_ != 0; }

private:
    plat::gdi::Dc* dc_;
    int state_;
};

// Writes and reads the big-endian fields of class data; the reader never
// goes past the bytes it was given.
class OvClassDataWriter {
public:
    explicit OvClassDataWriter(plat::BYTE* out) : out_(out) {}
    void i32(std::int32_t v);
    void u16(std::uint16_t v);
    void bytes(const void* data, std::size_t size);
    std::size_t written() const noexcept { return at_; }

private:
    plat::BYTE* out_;
    std::size_t at_ = 0;
};

class OvClassDataReader {
public:
    OvClassDataReader(const plat::BYTE* in, std::size_t size) : in_(in), size_(in ? size : 0) {}
    bool i32(std::int32_t& v);
    bool u16(std::uint16_t& v);
    // size bytes into out; false (nothing read) when fewer are left.
    bool bytes(void* out, std::size_t size);
    std::size_t consumed() const noexcept { return at_; }
    std::size_t left() const noexcept { return size_ - at_; }

private:
    const plat::BYTE* in_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace qzov
