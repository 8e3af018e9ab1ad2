// imaging/api/apiargs.h — what the exports share in reading the caller's
// arguments: unit codes, fractions, name blocks, and names handed out.
#pragma once

#include "imaging/api/vexaapi.h"
#include "imaging/foundation/numbers.h"
#include "imaging/foundation/vexaerr.h"

#include <cstdint>

namespace vexa {

class NLStr;
class Str;

// The interface's unit codes are 0 to 7; 2 is the pixel.
constexpr std::uint32_t kApiUnitPixel = 2;
inline bool isApiUnit(std::uint32_t unit) { return unit <= 7; }
// A unit of length, not the pixel.
inline bool isPhysicalApiUnit(std::uint32_t unit) { return isApiUnit(unit) && unit != kApiUnitPixel; }

// Return codes several families give for their arguments.
enum : std::int32_t {
    kSimNoFormatArray = 6312,
    kSimTooManyRecords = 6313,
    kSimBadRecordType = 6316,
    kSimBadFlag = 6318,
    kSimBadName = 6319,
    kSimBadAngle = 6323,
    kSimBadSize = 6328,
    kSimBadResolution = 6329,
    kSimBadAlignment = 6330,
    kSimBadPosition = 6339,
    kSimBadOffset = 6340,
    kSimBadUnit = 6348,
    kSimBadDataLength = 6355,
    kSimStillOwned = 6306,
    kSimBadCompression = 6305,
    kSimBadLength = 6311,
    kSimBadFidelity = 6321,
    kSimBadDepth = 6327,
    kSimPixelResolution = 6332,
};

// The longest name and the most bytes of data a document or page record carries.
constexpr std::uint32_t kMaxNameLength = 256;
constexpr std::uint32_t kDataLimit = 32760;

inline bool hasZeroDenominator(const SimRationalPair& p) { return p.x.denominator == 0 || p.y.denominator == 0; }
// Above zero once reduced (the sign may sit in either term).
inline bool isPositive(const SimRational& r)
{
    return r.denominator != 0 && r.numerator != 0 && ((r.numerator > 0) == (r.denominator > 0));
}
inline bool isNegative(const SimRational& r)
{
    return r.denominator != 0 && r.numerator != 0 && ((r.numerator > 0) != (r.denominator > 0));
}
inline Ration toRation(const SimRational& r) { return Ration(r.numerator, r.denominator); }
inline double toDouble(const SimRational& r) { return static_cast<double>(r.numerator) / r.denominator; }
inline SimRational fromRation(const Ration& r) { return SimRational{r.numerator(), r.denominator()}; }
inline SimRational fromDouble(double value) { return fromRation(Float(value).toRation()); }

// The name a block gives (its length's low 16 bits); no block: the empty
// name of code page 850.
Error nameFromBlock(const SIMNLSNAME* block, NLStr& name);
// The name into the block: its text a new zero-terminated block of the
// memory library, which the client frees with SimTbsFreeMem.
Error nameToBlock(const NLStr& name, SIMNLSNAME& block, const char* unit);
// A zero-terminated copy of text in a new memory-library block.
Error copyText(const char* text, std::uint32_t length, char*& out, const char* unit);

} // namespace vexa
