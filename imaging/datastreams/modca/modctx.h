// imaging/datastreams/modca/modctx.h — the MO:DCA parse context, inner to
// the reader's units: the structured-field reader, the document level, the
// page level with its objects, and the font references.
#pragma once

#include "imaging/datastreams/modca/modca.h"
#include "imaging/datastreams/modca/sfwriter.h"
#include "imaging/foundation/map.h"
#include "imaging/foundation/str.h"
#include "imaging/model/metaobj.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vexa {

class PtrList;

namespace modca {

// Details of the error records: which rule a field broke.
constexpr std::uint32_t kDetailLength = std::uint32_t(-128);
enum : std::uint32_t {
    kDetailConflict = 1,
    kDetailValue = 2,
    kDetailMissing = 4,
    kDetailNoImageDescriptor = 8,
    kDetailUnknownTriplet = 16,
    kDetailState = 32,
    kDetailClass = 64,
};

// Structured-field identifiers (the two bytes behind the class byte 0xD3).
enum : std::uint16_t {
    kOBD = 0xA66B, kIID = 0xA67B, kMDD = 0xA688, kPTD1 = 0xA69B, kPGD = 0xA6AF, kGDD = 0xA6BB, kBDD = 0xA6EB,
    kICP = 0xAC7B, kIDD = 0xA6FB, kIOC = 0xA77B, kBII = 0xA87B, kBPT = 0xA89B, kBDI = 0xA8A7, kBDT = 0xA8A8,
    kBPG = 0xA8AF, kBGR = 0xA8BB, kBRG = 0xA8C6, kBOG = 0xA8C7, kBPEG = 0xA8C8, kBAG = 0xA8C9, kBMO = 0xA8DF,
    kBBC = 0xA8EB, kBIM = 0xA8FB, kEII = 0xA97B, kEPT = 0xA99B, kEDI = 0xA9A7, kEDT = 0xA9A8, kEPG = 0xA9AF,
    kEGR = 0xA9BB, kERG = 0xA9C6, kEOG = 0xA9C7, kEPEG = 0xA9C8, kEAG = 0xA9C9, kEMO = 0xA9DF, kEBC = 0xA9EB,
    kEIM = 0xA9FB, kMCF = 0xAB8A, kMGO = 0xABBB, kIMM = 0xABCC, kMPO = 0xABD8, kMBC = 0xABEB, kMIO = 0xABFB,
    kOBP = 0xAC6B, kIPO = 0xAFD8, kMPS = 0xB15F, kMCF1 = 0xB18A, kPTD = 0xB19B, kIEL = 0xB2A7, kIRD = 0xEE7B,
    kPTX = 0xEE9B, kGAD = 0xEEBB, kBDA = 0xEEEB, kNOP = 0xEEEE, kIPD = 0xEEFB,
};

constexpr std::uint8_t kCarriageControl = 0x5A;
constexpr std::uint8_t kFieldClass = 0xD3;

// Reads an introducer with the optional carriage-control byte before it.
// got: the bytes that belong to it (0 at a clean end); fewer than 8 means
// the data ended inside it (the source is then moved back).
Error readIntroducer(ByteSrc& source, std::uint8_t introducer[8], std::int32_t& got);

struct AreaSpec {
    Resolution resolution{1.0, kUnitInch};
    std::int32_t width = 1, height = 1;
    std::int16_t rotation = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t offsetX = 0, offsetY = 0;
    std::uint32_t mixing = 0;
    std::uint32_t mapping = 2;
};

struct Context {
    Context(ByteSrc* source, std::uint32_t strict);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The structured-field reader.
    Error readIntroducer(std::int32_t& bytesRead);
    Error readData();
    Error skipData();
    std::uint32_t be(std::uint32_t offset, std::uint32_t width) const;   // in the current field
    std::uint32_t dataLength() const { return sfLength > kIntroducerSize ? sfLength - kIntroducerSize : 0; }
    const std::uint8_t* data() const { return sf.data() + kIntroducerSize; }
    // Reads the data of a field whose length must be at least least and,
    // strict, at most most (1107 otherwise).
    Error readSized(std::uint32_t least, std::uint32_t most);
    Error readBeginName(NLStr& name, bool nameRequired);
    Error checkEndName();
    // A source over the run of fields of the code that begins with the
    // current field; the main stream does not move.
    Error openRun(std::uint16_t code, DsModSrc*& run);
    // The length of the triplet at data offset at of a walk that ends at
    // end: one that runs past the end is refused strict and cut otherwise;
    // one shorter than 2 is refused strict and ends the walk otherwise.
    Error tripletLength(std::uint32_t at, std::uint32_t end, std::uint32_t& length, bool& stop) const;
    NLStr topName() const { return nameStack.empty() ? NLStr("", nameCodePage) : nameStack.back(); }

    // The document level.
    Error parseStep(Metaobj*& made);
    Error dispatchDocField(Metaobj*& made, bool& took);
    Error beginDocument(Metaobj*& made);

    // The page level.
    Error parsePageField(Metaobj*& made, bool isPage);
    Error beginPage();
    Error beginOverlay();
    Error beginResourceGroup(Metaobj*& made);
    Error readDescriptorUnits(std::int32_t& width, std::int32_t& height, Resolution& resolution);
    Error bodyField(Metaobj*& made, bool isPage);
    Error environmentField(Metaobj*& made, bool isPage);
    Error graphicsField(Metaobj*& made);
    Error iocaField(Metaobj*& made);
    Error imField(Metaobj*& made);
    Error textField(Metaobj*& made);
    Error endImage();
    Error defaultPage(Metaobj*& made, bool isPage);
    Error pageDescriptor(bool isPage);
    Error objectAreaDescriptor(AreaSpec& area, bool isPage);
    Error objectAreaPosition(AreaSpec& area);
    Error mappingOption();
    // OBD, OBP and the mapping option of an object's environment group.
    Error objectDescriptor(std::uint16_t mappingCode, bool& took);
    Error makeArea(const AreaSpec& area, std::uint32_t mapping, std::uint32_t lastWord, Metaobj*& made) const;
    Error unknownField();
    Error keep(Metaobj* made, Metaobj*& out);

    // The objects of a page.
    Error imageDataDescriptor();
    Error imagePictureData(Metaobj*& made);
    // The image's data are given up: the stream goes on behind them.
    void abandonImage();
    Error imageInputDescriptor();
    Error imageOutputControl();
    Error imageCellPosition();
    Error imRasterData(Metaobj*& made);
    Error graphicsData(Metaobj*& made);
    Error textData(Metaobj*& made);
    Error endText(Metaobj*& made);
    Error includePageOverlay(Metaobj*& made);

    // The fonts.
    Error mapCodedFont();
    Error mapCodedFont1();

    // The reader.
    std::vector<std::uint8_t> sf;   // introducer and data of the current field
    std::uint32_t sfFilled = 0;
    std::uint32_t sfLength = 0;
    std::uint16_t sfCode = 0;
    std::int32_t sfStart = 0;         // where its introducer stands
    ByteSrc* source;                  // the pipe's skeleton owns it
    std::uint32_t strict;
    std::uint32_t docState = 0;
    std::vector<NLStr> nameStack;     // newest last
    std::uint32_t nameCodePage = 0;

    // The document level.
    std::uint32_t pageSubState = 0;
    bool sfPending = false;
    bool pageEnvSeen = false, overlayEnvSeen = false;
    std::uint32_t imageCount = 0, textCount = 0, mixingMode = 0;
    std::uint32_t gcsgid = 0;
    std::uint32_t interchangeSet = 2;
    bool codePageKnown = false;
    std::int32_t pageStart = 0, overlayStart = 0, groupStart = 0;
    bool defaultEnvSet = false;
    std::int32_t defaultWidth = 0, defaultHeight = 0;
    Resolution defaultResolution{1.0, kUnitInch};
    bool collecting = false;
    std::deque<Metaobj*> pending;
    std::vector<NLStr> overlayNames;   // newest last
    NLStr docName{"", 500};
    bool bdtNameDone = false, bdtLookaheadDone = false;

    // The page level.
    bool inObjectEnvGroup = false;
    Resolution pageResolution{1.0, kUnitInch};
    std::int32_t pageWidth = 0, pageHeight = 0;
    Resolution textResolution{100.0, kUnitInch};
    std::int32_t textWidth = 0, textHeight = 0;
    AreaSpec pageArea, objectArea;
    Resolution imageXRes{1.0, kUnitInch}, imageYRes{1.0, kUnitInch};
    std::int32_t imageWidth = 0, imageHeight = 0;
    ByteSrc* textSource = nullptr;
    PtrList* fontList = nullptr;
    bool iddSeen = false, irdDone = false, gadDone = false;
    ByteSrc* rasterSource = nullptr;   // the nested source's inner stream
    DsModSrc* rasterData = nullptr;    // the nested parser's source
    MOPipe* nestedPipe = nullptr;
    std::vector<std::unique_ptr<MOPipe>> nestedPipes;
    void* pageData = nullptr;          // a block of the memory library
    std::uint32_t pageDataLength = 0;

    void dropFonts();
    void dropPageData();
    void resetImageObject();
};

} // namespace modca
} // namespace vexa
