// imaging/datastreams/modca/modca.h — the MO:DCA reader: documents and
// stand-alone overlays become the document model's metaobjects, and the
// data of a run of structured fields of one kind (image, text or graphics
// data) can be read as one stream.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/segsrc.h"

#include <cstdint>

namespace vexa {

class MOPipe;

// Takes the source (also when it fails); null when out of memory. strict
// refuses every departure from the structure instead of passing over it.
MOPipe* createModcaParser(ByteSrc* source, std::uint32_t strict);

// The data of the fields of one identifier (the two bytes after the class
// byte, D3 EE FB held as 0xEEFB) that follow each other, No Operation
// fields between them passed over, as one stream; the first other field
// ends it and stays unread in the inner stream. The inner stream stands at
// the first field's introducer; it is the source's from here on.
class DsModSrc : public ByteSrc {
public:
    DsModSrc(ByteSrc* inner, std::uint16_t wantedCode);
    Error read(void* buffer, std::int32_t count, std::int32_t& got) override;
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    ByteSrc* clone() override;
    // Where the inner stream stands: behind the data read, or at the
    // field that ended the run.
    ByteSrc* inner() const { return cursor_.inner(); }

private:
    explicit DsModSrc(std::uint16_t wantedCode);   // a clone's shell
    class Cursor : public SegmentCursor {
    public:
        Cursor(ByteSrc* inner, std::uint16_t wanted);
        Error locateFurther(bool& found) override;
        std::uint16_t wanted;
        using SegmentCursor::tableComplete_;
    };
    Cursor cursor_;
};

} // namespace vexa
