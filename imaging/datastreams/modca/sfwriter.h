// imaging/datastreams/modca/sfwriter.h — the bytes of the MO:DCA structured
// fields the toolkit writes: each field's introducer, fixed values,
// triplets, units and limits, appended to an output block. Which fields
// come in which order is the document writer's business; names reach these
// writers already in the document's code page.
#pragma once

#include "imaging/foundation/vexaerr.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexa {

class ByteSrc;

namespace modca {

using Block = std::vector<std::uint8_t>;

// Structured-field codes (type and category; the class is always D3).
enum : std::uint16_t {
    kFieldBDT = 0xA8A8, kFieldEDT = 0xA9A8, kFieldBPG = 0xA8AF, kFieldEPG = 0xA9AF, kFieldBRG = 0xA8C6,
    kFieldERG = 0xA9C6, kFieldBMO = 0xA8DF, kFieldEMO = 0xA9DF, kFieldBAG = 0xA8C9, kFieldEAG = 0xA9C9,
    kFieldBIM = 0xA8FB, kFieldEIM = 0xA9FB, kFieldBOG = 0xA8C7, kFieldEOG = 0xA9C7, kFieldBPT = 0xA89B,
    kFieldEPT = 0xA99B, kFieldBGR = 0xA8BB, kFieldEGR = 0xA9BB, kFieldNOP = 0xEEEE, kFieldIPO = 0xAFD8,
    kFieldMCF = 0xAB8A, kFieldMPO = 0xABD8, kFieldPGD = 0xA6AF, kFieldPTD = 0xB19B, kFieldOBD = 0xA66B,
    kFieldOBP = 0xAC6B, kFieldMIO = 0xABFB, kFieldIDD = 0xA6FB, kFieldIPD = 0xEEFB, kFieldPTX = 0xEE9B,
    kFieldGAD = 0xEEBB,
};

constexpr std::size_t kIntroducerSize = 8;
// The most caller data one no-operation field carries, and the most object
// data one data field carries.
constexpr std::size_t kNopDataLimit = 32759;
constexpr std::size_t kObjectDataLimit = 8192;

// A field written in place: its introducer reserved when it is opened,
// filled in with the length when it is closed.
class Field {
public:
    Field(Block& out, std::uint16_t code);
    void put(std::initializer_list<std::uint8_t> bytes) { out_.insert(out_.end(), bytes); }
    void put(const std::uint8_t* bytes, std::size_t count) { out_.insert(out_.end(), bytes, bytes + count); }
    // Big-endian, in 1 to 4 bytes.
    void putInt(std::uint32_t value, int width);
    // A token name: 8 bytes, cut or padded with zero bytes.
    void putToken(std::string_view name);
    // Writes the introducer; the field's length counts it.
    void close();

private:
    Block& out_;
    std::size_t start_;
    std::uint16_t code_;
};

// A pair of sizes in the units a descriptor gives them: 14,400 or 2,400
// units in 10 inches.
struct Units {
    std::uint16_t units = 14400;
    std::int32_t x = 0, y = 0;
};
// Sizes measured at the resolutions (per inch) as units and rescaled sizes,
// each kept within the units' largest size and at least minimum.
Units toUnits(double xPerInch, double yPerInch, std::int32_t x, std::int32_t y, std::int32_t minimum);

// The environment a page or overlay is written in: its size at its
// resolutions, and for an overlay its mixing (1 reset, 2 mixing rules).
struct Environment {
    std::int32_t width = 12240, height = 15840;
    double xPerInch = 1440, yPerInch = 1440;
    std::uint32_t mixing = 0;
};

// The object area that places an object, as a parsed page recorded it.
struct ObjectArea {
    double xPerInch = 1440, yPerInch = 1440;
    std::int32_t x = 0, y = 0, width = 0, height = 0, contentX = 0, contentY = 0;
    std::int16_t rotation = 0;
    std::uint32_t mixing = 0;
    std::uint32_t mapping = 2;   // 1 position and trim, 2 scale to fit, 3 center and trim
};

// An object's own size at its resolutions (per inch).
struct ObjectExtent {
    std::int32_t width = 0, height = 0;
    double xPerInch = 0, yPerInch = 0;
};

struct FontKey {
    std::int32_t localId = 0;
    std::uint16_t gcsgid = 0, cpgid = 0, fgid = 0, width = 0;
};

struct OverlayKey {
    std::string_view name;   // in the document's code page
    std::uint32_t kind = 0;  // 0 none, 1 and 2 with a level, 3
    std::uint32_t level = 0;
};

// The document's code pages; the name as its bytes (null: none).
void writeBeginDocument(Block& out, const std::string_view* name, std::uint16_t gcsgid, std::uint16_t cpgid);
void writeNop(Block& out, const std::uint8_t* data, std::size_t length);
void writeEnd(Block& out, std::uint16_t code);
// A missing name where one is required is 2.
Error writeBegin(Block& out, std::uint16_t code, const std::string_view* name, bool required);
void writePageDescriptor(Block& out, const Environment& environment, bool overlay);
void writeTextDescriptor(Block& out, const Environment& environment);
// Measured by the area, else by the object, else by the environment.
void writeAreaDescriptor(Block& out, const ObjectArea* area, const ObjectExtent* object, const Environment& environment,
                         bool inOverlay);
// A rotation other than a quarter-turn multiple is 1107.
Error writeAreaPosition(Block& out, const ObjectArea* area, const Environment& page);
// Mappings 0 to 3; 0 and 1 position and trim, written as scale to fit when
// MIOTAGNOT is set.
Error writeMapImage(Block& out, std::uint32_t mapping);
// A size past the field's 32,767 pixels is 1107.
Error writeImageDescriptor(Block& out, double xPerInch, double yPerInch, std::int32_t width, std::int32_t height);
// An empty name is 1107, a kind outside 0 to 3 1106.
Error writeIncludeOverlay(Block& out, const OverlayKey& include, const ObjectArea* area, const Environment& page);
// One repeating group a local id; ids outside 1 to 254 are 1107. Nothing
// for no fonts.
Error writeMapFonts(Block& out, const std::vector<FontKey>& fonts);
// More than 127 includes is 1107 (nothing written).
Error writeMapOverlays(Block& out, const std::vector<OverlayKey>& includes);
// A graphics object of the size (1/1440 inch): the frame that its drawing
// orders go in (BGR to EOG), or the whole filled-area object without them.
void writeGraphics(Block& out, std::uint16_t width, std::uint16_t height, bool withData);
// One data field of at most the object data limit from the source; complete
// when the source had fewer bytes (data of an exact multiple end with a
// field of none).
Error writeObjectData(Block& out, std::uint16_t code, ByteSrc& data, bool& complete);

} // namespace modca
} // namespace vexa
