// imaging/datastreams/ascii/dsascii.h — plain text in and out: the parser of
// a ready PTOCA text (one page of presentation text as it stands, what a
// caller gets for "ASCII" or "PPDS_LVL3" with all four margins 0) and the
// ASCII generator, which gives back a document's text as plain text.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/dsskel.h"
#include "imaging/datastreams/textopts.h"

#include <memory>

namespace vexa {

class PTX2ASC;

// The source's bytes as the PTOCA data of one text object, then the end of
// the stream; no document or page metaobject.
class DsPtoca : public DsSkel {
public:
    // Takes the source; an absent block is 1109 (size 0 leaves every option 0).
    DsPtoca(ByteSrc* source, const TextFormatOptions* options);
    DsPtoca(const DsPtoca& other);
    ~DsPtoca() override;
    MOPipe* clone() override;

protected:
    Error parseNext(Metaobj*& next) override;

private:
    std::shared_ptr<const TextFormatOptions> options_;
};

// The texts of a document's presentation-text objects, one after the other.
class DsAscGen : public ByteSrc {
public:
    // Takes the pipe.
    explicit DsAscGen(MOPipe* document);
    ~DsAscGen() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only to the start: the text is made again from the document's start,
    // so that reading it again gives the same bytes.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // Reads on with the same document and position.
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

private:
    struct Document;
    explicit DsAscGen(std::shared_ptr<Document> document);
    void dropText();

    std::shared_ptr<Document> document_;
    std::unique_ptr<PTX2ASC> converter_;
    char* text_ = nullptr;
    std::uint32_t length_ = 0, position_ = 0;
};

} // namespace vexa
