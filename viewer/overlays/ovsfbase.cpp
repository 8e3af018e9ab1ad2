// viewer/overlays/ovsfbase.cpp — an annotation's records in its block of the
// overlay file: the templates patched with the object's values on the way
// out, and checked and read back on the way in.
#include "viewer/overlays/ovbase.h"
#include "viewer/overlays/ovfile.h"
#include "viewer/overlays/ovsfields.h"

#include <cstring>

namespace qzov {

using namespace sf;

namespace {

// Moves an annotation's records between the object and its overlay file. Fixed-length records pass
// through the shared buffer o.record: a template is loaded, patched if needed and transferred, and
// on reading the values are taken from the same buffer afterwards. Variable-length records use
// vectors of their own. The sequence functions at the end chain these steps in file order and stop
// at the first that fails; fields read before that keep their new values.
CFileObject* fileOf(const COvSFBase& o) { return o.attachedToFile() ? o.fileObject() : nullptr; }

// A template into the record buffer, in the given record state.
Byte* loadTemplate(COvSFBase& o, const Byte* templ, std::size_t length, int state)
{
    // Set before a transfer is tried, so the state names the record being handled even when no
    // file is attached.
    o.recordState = state;
    std::memcpy(o.record, templ, length);
    return o.record;
}

bool transfer(COvSFBase& o, std::size_t length)
{
    CFileObject* f = fileOf(o);
    return f && f->TransferRecord(o.record, length);
}

// Serves the write and the read sequences alike; nothing here chooses a direction, that is left to
// TransferRecord.
bool fixed(COvSFBase& o, const Byte* templ, std::size_t length, int state)
{
    loadTemplate(o, templ, length, state);
    return transfer(o, length);
}

bool sizeBytesMatch(const Byte* p, std::int32_t width, std::int32_t height)
{
    // Only the low 24 bits are compared, as the record holds no more: a width of 14400 matches 00
    // 38 40.
    return getBe24(p) == (std::uint32_t(width) & 0xFFFFFF) && getBe24(p + 3) == (std::uint32_t(height) & 0xFFFFFF);
}

} // namespace

int COvSFBase::WriteObjectHeader()
{
    CFileObject* f = fileOf(*this);
    if (!f)
        return 0;
    Byte* r = loadTemplate(*this, kObjectHeaderTemplate, sizeof kObjectHeaderTemplate, 1);
    putBe16(r + 14, formatCode);
    // The file counts images from zero, so image 1 is stored as 0.
    putBe32(r + 16, std::uint32_t(f->imageNumber() - 1));
    putBe32(r + 20, std::uint32_t(areaX));
    putBe32(r + 24, std::uint32_t(areaY));
    r[30] = GetObjectKind();
    r[31] = 1;
    return transfer(*this, sizeof kObjectHeaderTemplate) ? 1 : 0;
}

int COvSFBase::WritePageDescriptor()
{
    Byte* r = loadTemplate(*this, kPageDescriptorTemplate, sizeof kPageDescriptorTemplate, 6);
    putBe24(r + 14, std::uint32_t(areaWidth));
    putBe24(r + 17, std::uint32_t(areaHeight));
    return transfer(*this, sizeof kPageDescriptorTemplate) ? 1 : 0;
}

int COvSFBase::ReadPageDescriptor()
{
    // The template goes in first here too, because TransferRecord gets the buffer and its length
    // from the caller.
    loadTemplate(*this, kPageDescriptorTemplate, sizeof kPageDescriptorTemplate, 6);
    if (!transfer(*this, sizeof kPageDescriptorTemplate))
        return 0;
    // Reached only after a good transfer, so a failed read leaves the area as it was. Three bytes
    // give 0 to 16777215.
    areaWidth = std::int32_t(getBe24(record + 14));
    areaHeight = std::int32_t(getBe24(record + 17));
    return 1;
}

int COvSFBase::WriteObjectAreaDescriptor()
{
    Byte* r = loadTemplate(*this, kObjectAreaDescriptorTemplate, sizeof kObjectAreaDescriptorTemplate, 13);
    // Offsets 22 and 25 are the ones readGraphicsSequence checks with sizeBytesMatch; change them
    // together.
    putBe24(r + 22, std::uint32_t(areaWidth));
    putBe24(r + 25, std::uint32_t(areaHeight));
    return transfer(*this, sizeof kObjectAreaDescriptorTemplate) ? 1 : 0;
}

int COvSFBase::WriteTextDescriptor()
{
    Byte* r = loadTemplate(*this, kTextDescriptorTemplate, sizeof kTextDescriptorTemplate, 4);
    putBe24(r + 14, std::uint32_t(areaWidth));
    putBe24(r + 17, std::uint32_t(areaHeight));
    return transfer(*this, sizeof kTextDescriptorTemplate) ? 1 : 0;
}

int COvSFBase::WriteCodedFontMap()
{
    Byte* r = loadTemplate(*this, kMapCodedFontTemplate, sizeof kMapCodedFontTemplate, 3);
    putBe16(r + 20, textCodePage);
    putBe16(r + 22, fontId);
    putBe16(r + 24, sizeCode);
    return transfer(*this, sizeof kMapCodedFontTemplate) ? 1 : 0;
}

int COvSFBase::ReadCodedFontMap()
{
    loadTemplate(*this, kMapCodedFontTemplate, sizeof kMapCodedFontTemplate, 3);
    if (!transfer(*this, sizeof kMapCodedFontTemplate))
        return 0;
    // Both code page fields start from the file's value; storedCodePage holds it separately from
    // textCodePage.
    storedCodePage = getBe16(record + 20);
    textCodePage = storedCodePage;
    fontId = getBe16(record + 22);
    sizeCode = getBe16(record + 24);
    return 1;
}

int COvSFBase::WriteGraphicsData()
{
    CFileObject* f = fileOf(*this);
    recordState = 9;
    // The 22-byte prefix counts towards the limit, which leaves at most 65513 bytes of data.
    const std::size_t size = sizeof kGraphicsDataShortPrefix + data.size();
    if (!f || size > kMaxRecordLength)
        return 0;
    std::vector<Byte> out(kGraphicsDataShortPrefix, kGraphicsDataShortPrefix + sizeof kGraphicsDataShortPrefix);
    out.insert(out.end(), data.begin(), data.end());
    // Two lengths are patched: with 100 bytes of data, bytes 0-1 hold 122 for the whole record and
    // bytes 16-17 hold 100.
    putBe16(out.data(), std::uint32_t(size));
    putBe16(out.data() + 16, std::uint32_t(data.size()));
    return f->WriteRecord(out) ? 1 : 0;
}

int COvSFBase::ReadGraphicsData()
{
    CFileObject* f = fileOf(*this);
    recordState = 9;
    std::vector<Byte> in;
    // The minimum size makes sure that the count at bytes 16-17 can be read.
    if (!f || !f->ReadVariableRecord(kGraphicsDataId, in) || in.size() < sizeof kGraphicsDataShortPrefix)
        return 0;
    const std::size_t n = getBe16(in.data() + 16);
    // The count must fit in what was read. With a count of 100, a record of 121 bytes fails, while
    // one of 130 gives 100 bytes and the last 8 are ignored.
    if (sizeof kGraphicsDataShortPrefix + n > in.size())
        return 0;
    data.assign(in.begin() + sizeof kGraphicsDataShortPrefix, in.begin() + std::ptrdiff_t(sizeof kGraphicsDataShortPrefix + n));
    return 1;
}

int COvSFBase::WriteTextData()
{
    CFileObject* f = fileOf(*this);
    recordState = 10;
    // Bit 0 is FIXED_PITCH in a Windows font record; it selects the spacing formula in
    // presentationTextRecord.
    const bool fixedPitch = (fileAttributes.font.pitchAndFamily & 0x1) != 0;
    const std::vector<Byte> out = presentationTextRecord(textLines, sizeCode, fixedPitch, areaWidth, areaHeight);
    // An empty vector means the text was too long for one record, so nothing is written.
    return f && !out.empty() && f->WriteRecord(out) ? 1 : 0;
}

int COvSFBase::ReadPresentationText()
{
    CFileObject* f = fileOf(*this);
    recordState = 10;
    std::vector<Byte> in;
    std::vector<std::string> lines;
    // Lines are parsed into a local list, so textLines changes only when the whole read succeeds.
    if (!f || !f->ReadVariableRecord(kPresentationTextData, in) || !presentationTextLines(in.data(), in.size(), lines))
        return 0;
    textLines = std::move(lines);
    return 1;
}

// readTextSequence calls ReadPresentationText directly and does not pass through here.
int COvSFBase::ReadTextData() { return ReadPresentationText(); }

// ---- the graphics base ----

int COvGraphicBase::WriteStructuredFields() { return writeGraphicsSequence(*this, false); }
// The short form makes the sequence call this class's own ReadGraphicsData instead of the base's.
int COvGraphicBase::ReadStructuredFields() { return readGraphicsSequence(*this, false); }

// Builds the record as 26 bytes of prefix, 37 of object data, then the class data.
int COvGraphicBase::WriteGraphicsData()
{
    CFileObject* f = fileOf(*this);
    recordState = 9;
    const int classSize = GetClassDataSize();
    // A negative size must be refused before the cast: -1 as size_t added to 63 would wrap to 62
    // and pass the length check below.
    if (!f || classSize < 0)
        return 0;
    const std::size_t size = kDrawnGraphicsDataSize + std::size_t(classSize);
    if (size > kMaxRecordLength)
        return 0;
    std::vector<Byte> out(size, 0);
    std::memcpy(out.data(), kGraphicsDataLongPrefix, sizeof kGraphicsDataLongPrefix);
    putBe16(out.data(), std::uint32_t(size));
    putBe32(out.data() + 8, GetObjectKind());
    Byte* o = out.data() + sizeof kGraphicsDataLongPrefix;
    // This inner length leaves out the prefix: 8 bytes of class data give 45 here and 71 for the
    // record.
    putBe32(o, std::uint32_t(kObjectDataSize + std::size_t(classSize)));
    putBe32(o + 4, GetLineColor());
    putBe32(o + 8, GetFillColor());
    o[12] = GetTransparent() ? 1 : 0;
    putBe16(o + 13, GetLineWidth());
    putBe16(o + 15, GetHeadAngle());
    // The rectangle ends at offset 33; the last four bytes of the object data stay zero from the
    // vector's fill.
    putRect(o + 17, objectRect);
    // WriteClassData is given no length, so an override must write no more than GetClassDataSize()
    // bytes.
    if (classSize)
        WriteClassData(o + kObjectDataSize);
    return f->WriteRecord(out) ? 1 : 0;
}

int COvGraphicBase::ReadGraphicsData()
{
    CFileObject* f = fileOf(*this);
    recordState = 9;
    std::vector<Byte> in;
    if (!f || !f->ReadVariableRecord(kGraphicsDataId, in) || in.size() < kDrawnGraphicsDataSize)
        return 0;
    const Byte* o = in.data() + sizeof kGraphicsDataLongPrefix;
    lineColor = getBe32(o + 4);
    fillColor = getBe32(o + 8);
    transparent = o[12] ? 1 : 0;
    lineWidth = getBe16(o + 13);
    headAngle = getBe16(o + 15);
    objectRect = getRect(o + 17);
    // The attribute copy of the rectangle is kept equal to the object's.
    fileAttributes.objectRect = objectRect;
    // The class data as the record bounds it.
    const int ok = ReadClassData(in.data() + kDrawnGraphicsDataSize, in.size() - kDrawnGraphicsDataSize);
    // A kind without class data succeeds whatever ReadClassData returns. For others its failure
    // fails the read, though the fields above are already replaced.
    return ok || GetClassDataSize() == 0 ? 1 : 0;
}

// ---- sequences ----

namespace sf {

int writeGraphicsSequence(COvSFBase& o, bool longForm)
{
    if (!fileOf(o))
        return 0;
    // The order of the operands is the order of the records in the file, and must match
    // readGraphicsSequence. The qualified COvSFBase call in the long form bypasses an override, so
    // the data buffer is written; the short form uses the object's own writer.
    const bool ok = fixed(o, kBeginActiveEnvGroupRecord, 8, 2) && o.WritePageDescriptor() &&
                    fixed(o, kEndActiveEnvGroupRecord, 8, 5) && fixed(o, kBeginGraphicsRecord, 8, 11) &&
                    fixed(o, kBeginObjectEnvGroupRecord, 8, 12) && o.WriteObjectAreaDescriptor() &&
                    fixed(o, kObjectAreaPositionRecord, sizeof kObjectAreaPositionRecord, 14) &&
                    fixed(o, kMapGraphicsObjectRecord, sizeof kMapGraphicsObjectRecord, 15) &&
                    (longForm ? fixed(o, kGraphicsDescriptorLong, sizeof kGraphicsDescriptorLong, 16)
                              : fixed(o, kGraphicsDescriptorShort, sizeof kGraphicsDescriptorShort, 16)) &&
                    fixed(o, kEndObjectEnvGroupRecord, 8, 17) &&
                    (longForm ? o.COvSFBase::WriteGraphicsData() : o.WriteGraphicsData()) &&
                    fixed(o, kEndGraphicsRecord, 8, 18);
    return ok ? 1 : 0;
}

int readGraphicsSequence(COvSFBase& o, bool longForm)
{
    if (!fileOf(o))
        return 0;
    // ReadPageDescriptor has to come before the area descriptor, since it sets the width and
    // height that sizeBytesMatch compares. The comparison must directly follow its own transfer,
    // because the next template overwrites o.record.
    bool ok = fixed(o, kBeginActiveEnvGroupRecord, 8, 2) && o.ReadPageDescriptor() &&
              fixed(o, kEndActiveEnvGroupRecord, 8, 5) && fixed(o, kBeginGraphicsRecord, 8, 11) &&
              fixed(o, kBeginObjectEnvGroupRecord, 8, 12) &&
              fixed(o, kObjectAreaDescriptorTemplate, sizeof kObjectAreaDescriptorTemplate, 13) &&
              sizeBytesMatch(o.record + 22, o.areaWidth, o.areaHeight) &&
              fixed(o, kObjectAreaPositionRecord, sizeof kObjectAreaPositionRecord, 14) &&
              fixed(o, kMapGraphicsObjectRecord, sizeof kMapGraphicsObjectRecord, 15);
    // The descriptor's length tells its form.
    ok = ok && (longForm ? fixed(o, kGraphicsDescriptorLong, sizeof kGraphicsDescriptorLong, 16)
                         : fixed(o, kGraphicsDescriptorShort, sizeof kGraphicsDescriptorShort, 16));
    ok = ok && fixed(o, kEndObjectEnvGroupRecord, 8, 17) &&
         (longForm ? o.COvSFBase::ReadGraphicsData() : o.ReadGraphicsData()) && fixed(o, kEndGraphicsRecord, 8, 18);
    return ok ? 1 : 0;
}

int writeTextSequence(COvSFBase& o)
{
    if (!fileOf(o))
        return 0;
    // The area goes out twice, in the page descriptor and in the text descriptor, and sizeCode
    // goes into both the font map and the text spacing.
    const bool ok = fixed(o, kBeginActiveEnvGroupRecord, 8, 2) && o.WriteCodedFontMap() && o.WritePageDescriptor() &&
                    o.WriteTextDescriptor() && fixed(o, kEndActiveEnvGroupRecord, 8, 5) &&
                    fixed(o, kBeginPresentationTextRecord, 8, 7) && o.WriteTextData() &&
                    fixed(o, kEndPresentationTextRecord, 8, 8);
    return ok ? 1 : 0;
}

int readTextSequence(COvSFBase& o)
{
    if (!fileOf(o))
        return 0;
    // The area is taken from the page descriptor; the text descriptor is only passed over.
    const bool ok = fixed(o, kBeginActiveEnvGroupRecord, 8, 2) && o.ReadCodedFontMap() && o.ReadPageDescriptor() &&
                    fixed(o, kTextDescriptorTemplate, sizeof kTextDescriptorTemplate, 4) &&
                    fixed(o, kEndActiveEnvGroupRecord, 8, 5) && fixed(o, kBeginPresentationTextRecord, 8, 7) &&
                    o.ReadPresentationText() && fixed(o, kEndPresentationTextRecord, 8, 8);
    return ok ? 1 : 0;
}

} // namespace sf

} // namespace qzov
