// platform/safearray.cpp — SAFEARRAY creation, locking, elements and copies.
//
// Each array is two blocks: the descriptor, preceded by a small header that
// records the element type, and the data. Sizes are checked when the array
// is made (every index fits 32 bits, the data at most kSafeArrayMaxBytes),
// so the index arithmetic later cannot overflow. Empty arrays still get a
// data block, so their data pointer is never null.

#include "platform/safearray.h"

#include "platform/variant_detail.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace plat {
namespace {

// Element type stored before the descriptor; the size keeps the descriptor aligned.
constexpr std::size_t kHeaderBytes = 16;
// SafeArrayLock refuses with E_UNEXPECTED once this many locks are held, so the count stops here
// and does not run on towards the end of a ULONG.
constexpr ULONG kMaxLocks = 65535;

// Decides which types create accepts. A type admitted here whose elements own something needs its
// own case in releaseElements, SafeArrayCopy, SafeArrayGetElement and SafeArrayPutElement, since
// their default branches treat a cell as plain bytes.
bool isElementType(VARTYPE vt) { return vt == VT_VARIANT || detail::isValueType(vt); }

// The flags describe the elements to readers of the descriptor. The functions below choose their
// branch by the type in the header, not by these flags.
USHORT featuresOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
    }
}

// This is also the address that calloc returned in create, so it is the one to pass to free, not
// the descriptor's own.
char* headerOf(SAFEARRAY* psa) { return reinterpret_cast<char*>(psa) - kHeaderBytes; }

// Valid only for a descriptor made by create, as the bytes before any other would not hold a type.
VARTYPE vartypeOf(SAFEARRAY* psa)
{
    VARTYPE vt;
    std::memcpy(&vt, headerOf(psa), sizeof vt);
    return vt;
}

// The descriptor's bounds, the last dimension first (reached through the
// address, as the declared array has room for one entry only).
SAFEARRAYBOUND* boundsOf(SAFEARRAY* psa)
{
    return reinterpret_cast<SAFEARRAYBOUND*>(reinterpret_cast<char*>(psa) + offsetof(SAFEARRAY, rgsabound));
}

// Dimension nDim, 1 being the first.
const SAFEARRAYBOUND& dimension(SAFEARRAY* psa, UINT nDim) { return boundsOf(psa)[psa->cDims - nDim]; }

// The product over all dimensions. One empty dimension makes it 0, and the loops over the cells
// then do nothing.
std::size_t cellCount(SAFEARRAY* psa)
{
    std::size_t n = 1;
    for (UINT d = 0; d < psa->cDims; ++d)
        n *= boundsOf(psa)[d].cElements;
    return n;
}

// T must match the element type of the header; nothing here checks it.
template <class T>
T* cells(SAFEARRAY* psa) { return static_cast<T*>(psa->pvData); }

// Makes an array from bounds given first to last, or last to first as a
// descriptor holds them.
// zeroed false leaves the data as the allocator gives it, for a caller that
// fills every byte at once.
SAFEARRAY* create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, bool lastFirst, bool zeroed = true)
{
    // The descriptor keeps the number of dimensions in a USHORT, hence the limit of 0xFFFF.
    if (bounds == nullptr || cDims == 0 || cDims > 0xFFFF || !isElementType(vt))
        return nullptr;
    const ULONG elementSize = detail::valueSize(vt);
    std::uint64_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        const SAFEARRAYBOUND& b = bounds[d];
        // Worked out in 64 bits so that the range test sees the true value: a lower bound of
        // 2147483647 with 2 elements gives 2147483648 and is refused. An empty dimension has its
        // upper bound one below the lower, so a lower bound of 0 gives -1, which passes.
        const std::int64_t upper = static_cast<std::int64_t>(b.lLbound) + b.cElements - 1;
        if (upper > INT32_MAX || upper < INT32_MIN)
            return nullptr;
        count *= b.cElements;   // stays below 2^63: count <= 2^31 before each step
        if (count * elementSize > kSafeArrayMaxBytes)
            return nullptr;
    }

    // SAFEARRAY already has room for one bound, so the computed size matters from the second
    // dimension on; max keeps the block from being smaller than the struct.
    const std::size_t descriptorBytes =
        std::max(sizeof(SAFEARRAY), offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND));
    char* block = static_cast<char*>(std::calloc(1, kHeaderBytes + descriptorBytes));
    if (block == nullptr)
        return nullptr;
    const std::size_t dataBytes = static_cast<std::size_t>(count) * elementSize;
    // At least one byte is asked for, because an allocator may answer a request for 0 bytes with
    // null, which the next test would take for lack of memory. Zeroed cells read as null pointers
    // or empty VARIANTs, so an array that is only partly filled can still be released.
    void* data = zeroed ? std::calloc(1, dataBytes > 0 ? dataBytes : 1) : std::malloc(dataBytes > 0 ? dataBytes : 1);
    if (data == nullptr) {
        std::free(block);
        return nullptr;
    }

    std::memcpy(block, &vt, sizeof vt);
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeaderBytes);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = featuresOf(vt);
    psa->cbElements = elementSize;
    psa->cLocks = 0;
    psa->pvData = data;
    // With three dimensions given first to last, entry 0 of the descriptor takes bounds[2] and
    // entry 2 takes bounds[0]. Bounds taken from another descriptor are already in that order and
    // are copied straight.
    for (UINT d = 0; d < cDims; ++d)
        boundsOf(psa)[d] = lastFirst ? bounds[d] : bounds[cDims - 1 - d];
    return psa;
}

// Releases what the elements own.
void releaseElements(SAFEARRAY* psa)
{
    // The cells keep their old pointers afterwards, so the array must be freed next and not used
    // or released again.
    const std::size_t n = cellCount(psa);
    switch (vartypeOf(psa)) {
    case VT_BSTR:
        for (std::size_t i = 0; i < n; ++i)
            SysFreeString(cells<BSTR>(psa)[i]);
        break;
    case VT_VARIANT:
        for (std::size_t i = 0; i < n; ++i)
            VariantClear(&cells<VARIANT>(psa)[i]);
        break;
    case VT_UNKNOWN:
        for (std::size_t i = 0; i < n; ++i)
            if (IUnknown* o = cells<IUnknown*>(psa)[i])
                o->Release();
        break;
    case VT_DISPATCH:
        for (std::size_t i = 0; i < n; ++i)
            if (IDispatch* o = cells<IDispatch*>(psa)[i])
                o->Release();
        break;
    default:
        break;
    }
}

// The data goes first, since its pointer is read from the descriptor that the second call frees.
// What the elements own must have been released before.
void freeArray(SAFEARRAY* psa)
{
    std::free(psa->pvData);
    std::free(headerOf(psa));
}

// Holds a lock on an array for the length of one element operation.
class ScopedLock {
public:
    // The result is kept so that the destructor gives back a lock only if this object took one;
    // otherwise it would undo another holder's.
    explicit ScopedLock(SAFEARRAY* psa) : psa_(psa), hr_(SafeArrayLock(psa)) {}
    ~ScopedLock()
    {
        if (SUCCEEDED(hr_))
            SafeArrayUnlock(psa_);
    }
    HRESULT result() const { return hr_; }

private:
    SAFEARRAY* psa_;
    HRESULT hr_;
};

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) noexcept
{
    return create(vt, cDims, rgsabound, false);
}

SAFEARRAY* detail::createByteVectorToFill(ULONG count) noexcept
{
    // The lower bound is 0, and the data is not cleared, so the caller must write all count bytes
    // before anything reads them.
    const SAFEARRAYBOUND bound{count, 0};
    return create(VT_UI1, 1, &bound, false, false);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept
{
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return create(vt, 1, &bound, false);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept
{
    if (psa == nullptr)
        return S_OK;
    // A locked array is left whole and still belongs to the caller, who can destroy it after the
    // last unlock.
    if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0)
        return DISP_E_ARRAYISLOCKED;
    releaseElements(psa);
    freeArray(psa);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) noexcept
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (psa == nullptr)
        return S_OK;
    const VARTYPE vt = vartypeOf(psa);
    // The new array starts with no locks, whatever the source's count is. Its zeroed cells matter
    // for the cleanup below.
    SAFEARRAY* copy = create(vt, psa->cDims, boundsOf(psa), true);
    if (copy == nullptr)
        return E_OUTOFMEMORY;

    const std::size_t n = cellCount(psa);
    HRESULT hr = S_OK;
    switch (vt) {
    case VT_BSTR:
        for (std::size_t i = 0; i < n && SUCCEEDED(hr); ++i) {
            bool ok;
            cells<BSTR>(copy)[i] = detail::copyBstr(cells<BSTR>(psa)[i], ok);
            if (!ok)
                hr = E_OUTOFMEMORY;
        }
        break;
    case VT_VARIANT:
        for (std::size_t i = 0; i < n && SUCCEEDED(hr); ++i)
            hr = VariantCopy(&cells<VARIANT>(copy)[i], &cells<VARIANT>(psa)[i]);
        break;
    case VT_UNKNOWN:
        // The copy shares the objects with the source and holds one reference of its own for each
        // cell that is not null.
        for (std::size_t i = 0; i < n; ++i)
            if ((cells<IUnknown*>(copy)[i] = cells<IUnknown*>(psa)[i]) != nullptr)
                cells<IUnknown*>(copy)[i]->AddRef();
        break;
    case VT_DISPATCH:
        for (std::size_t i = 0; i < n; ++i)
            if ((cells<IDispatch*>(copy)[i] = cells<IDispatch*>(psa)[i]) != nullptr)
                cells<IDispatch*>(copy)[i]->AddRef();
        break;
    default:
        std::memcpy(copy->pvData, psa->pvData, n * psa->cbElements);
        break;
    }
    if (FAILED(hr)) {
        // Cells that the loop did not reach are still zero, so destroying the copy releases only
        // what was copied. It has no locks, so the call is not refused.
        SafeArrayDestroy(copy);
        return hr;
    }
    *out = copy;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept
{
    if (psa == nullptr)
        return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(psa->cLocks);
    // A failed exchange reloads n with the current count, so the limit is tested again on each
    // round and two threads cannot both take the last place.
    ULONG n = locks.load();
    do {
        if (n >= kMaxLocks)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept
{
    if (psa == nullptr)
        return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(psa->cLocks);
    ULONG n = locks.load();
    do {
        // An unlock without a lock is refused; otherwise the unsigned count would wrap from 0 to
        // its maximum and the array would count as locked.
        if (n == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(n, n - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) noexcept
{
    if (psa == nullptr || data == nullptr)
        return E_INVALIDARG;
    // On success the caller owes one SafeArrayUnaccessData, and SafeArrayDestroy refuses until
    // then. On failure the caller's pointer is not written.
    const HRESULT hr = SafeArrayLock(psa);
    if (SUCCEEDED(hr))
        *data = psa->pvData;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept { return SafeArrayUnlock(psa); }

UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* out) noexcept
{
    if (psa == nullptr || out == nullptr)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *out = dimension(psa, nDim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* out) noexcept
{
    if (psa == nullptr || out == nullptr)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // A lower bound of 5 with 3 elements gives 7; an empty dimension gives one less than its lower
    // bound. The sum fits a LONG because create checked it.
    const SAFEARRAYBOUND& b = dimension(psa, nDim);
    *out = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* out) noexcept
{
    if (psa == nullptr || out == nullptr)
        return E_INVALIDARG;
    *out = vartypeOf(psa);
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** out) noexcept
{
    if (psa == nullptr || indices == nullptr || out == nullptr)
        return E_INVALIDARG;
    // The first index varies fastest. For 3 by 4 elements with lower bounds of 0, indices {2, 1}
    // give 2 * 1 + 1 * 3 = cell 5. The indices are read first dimension first, one for each
    // dimension. No lock is taken, so the caller must keep the array alive while using the
    // pointer.
    std::size_t cell = 0;
    std::size_t stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = dimension(psa, d);
        // In 64 bits the difference cannot overflow, even for index 2147483647 with a lower bound
        // of -1. An empty dimension refuses every index.
        const std::int64_t offset = static_cast<std::int64_t>(indices[d - 1]) - b.lLbound;
        if (offset < 0 || offset >= static_cast<std::int64_t>(b.cElements))
            return DISP_E_BADINDEX;
        cell += static_cast<std::size_t>(offset) * stride;
        stride *= b.cElements;
    }
    *out = static_cast<char*>(psa->pvData) + cell * psa->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* indices, void* value) noexcept
{
    if (value == nullptr)
        return E_INVALIDARG;
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
    if (FAILED(hr))
        return hr;
    // While the lock is held, SafeArrayDestroy answers DISP_E_ARRAYISLOCKED. Each return below
    // gives it back through the destructor.
    ScopedLock lock(psa);
    if (FAILED(lock.result()))
        return lock.result();
    switch (vartypeOf(psa)) {
    case VT_BSTR: {
        bool ok;
        BSTR copy = detail::copyBstr(*static_cast<BSTR*>(cell), ok);
        if (!ok)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(value) = copy;
        return S_OK;
    }
    case VT_VARIANT:
        // The caller's memory may be uninitialised, and VariantCopy clears its destination first,
        // so it must be a valid empty VARIANT by then. For all types, whatever value held before
        // is overwritten without being released.
        VariantInit(static_cast<VARIANT*>(value));
        return VariantCopy(static_cast<VARIANT*>(value), static_cast<VARIANT*>(cell));
    case VT_UNKNOWN:
        // This reference is for the caller, who receives the pointer by the memcpy below.
        if (IUnknown* o = *static_cast<IUnknown**>(cell))
            o->AddRef();
        break;
    case VT_DISPATCH:
        if (IDispatch* o = *static_cast<IDispatch**>(cell))
            o->AddRef();
        break;
    default:
        break;
    }
    std::memcpy(value, cell, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, void* value) noexcept
{
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
    if (FAILED(hr))
        return hr;
    ScopedLock lock(psa);
    if (FAILED(lock.result()))
        return lock.result();
    // For strings and objects, value is the BSTR or interface pointer itself; for VARIANTs and
    // plain types it points to the value. So null is a valid value for an object cell, but
    // E_INVALIDARG for the latter two.
    switch (vartypeOf(psa)) {
    case VT_BSTR: {
        bool ok;
        BSTR copy = detail::copyBstr(static_cast<BSTR>(value), ok);
        if (!ok)
            return E_OUTOFMEMORY;
        // The old string is freed only after the copy succeeded, so a failure leaves the cell as
        // it was, and putting a cell's own string back into it works.
        SysFreeString(std::exchange(*static_cast<BSTR*>(cell), copy));
        return S_OK;
    }
    case VT_VARIANT:
        if (value == nullptr)
            return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(cell), static_cast<const VARIANT*>(value));
    case VT_UNKNOWN: {
        auto* o = static_cast<IUnknown*>(value);
        // The new reference is taken before the old one is released, so storing the object that
        // the cell already holds cannot drop its count to zero.
        if (o)
            o->AddRef();
        if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(cell), o))
            old->Release();
        return S_OK;
    }
    case VT_DISPATCH: {
        auto* o = static_cast<IDispatch*>(value);
        if (o)
            o->AddRef();
        // The cell holds the new pointer before Release runs, so code run by the old object's
        // destruction does not find a dead pointer there.
        if (IDispatch* old = std::exchange(*static_cast<IDispatch**>(cell), o))
            old->Release();
        return S_OK;
    }
    default:
        if (value == nullptr)
            return E_INVALIDARG;
        std::memcpy(cell, value, psa->cbElements);
        return S_OK;
    }
}

} // namespace plat
