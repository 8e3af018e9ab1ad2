// imaging/datastreams/modca/modgen.h — the MO:DCA writers: a document of the
// toolkit's model as a presentation document of interchange set 2
// (DsModGen), or its first page or first object as one overlay resource
// (DsMdrGen). The stream is made as it is read: a batch of metaobjects at a
// time (one object, or one page with what is in it), one metaobject a step,
// object data in fields of at most 8,192 bytes.
#pragma once

#include "imaging/api/bytesrc.h"
#include "imaging/datastreams/modca/sfwriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

class AreaMetaobj;
class Metaobj;
class MOPipe;
class NLStr;

class DsModGen : public ByteSrc {
public:
    // Takes the pipe (null: an error pending). A pipe that gives only the end
    // of the stream gives no bytes.
    explicit DsModGen(MOPipe* document);
    ~DsModGen() override;

    Error read(void* buffer, std::int32_t count, std::int32_t& delivered) override;
    // Only to the start: generation begins again over the document as it
    // was first given, and gives the same bytes.
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    // A writer of the same kind over the document from its start.
    ByteSrc* clone() override;
    std::uint32_t isComplete() override { return 1; }
    Error setComplete() override { return 0; }

protected:
    DsModGen(MOPipe* document, bool resource);

private:
    struct Batch;
    void restart();
    Error take(std::unique_ptr<Metaobj>& next);
    Error fill();
    Error fillResource();
    Error step();
    Error stepResource(Metaobj& m);
    Error beginDocument(Metaobj* document);
    Error openContainers(bool needObject, bool needGroup, bool noEnvironment);
    void closeImplicit();
    Error writeEnvironment(bool overlay);
    Error writeObject(Metaobj& m, bool& done);
    std::string nameOf(const NLStr& name) const;
    modca::ObjectArea* area();

    bool resource_;
    std::unique_ptr<MOPipe> origin_;    // the document as given, for a restart
    std::unique_ptr<MOPipe> document_;
    modca::Block out_;                  // made, not yet read
    std::size_t sent_ = 0;
    std::vector<std::unique_ptr<Metaobj>> batch_;
    std::size_t index_ = 0;
    std::uint32_t state_ = 0;
    bool inPage_ = false, inGroup_ = false, inOverlay_ = false, pageEnded_ = true;
    bool implicitPage_ = false, implicitOverlay_ = false, asciiNames_ = false, finished_ = false;
    std::vector<std::uint32_t> open_;   // the structures begun and not ended, newest last
    std::unique_ptr<AreaMetaobj> heldArea_;   // the area of the object next
    std::unique_ptr<modca::ObjectArea> area_;
    modca::Environment page_{12240, 15840, 1440, 1440, 1};
    modca::Environment overlay_{12240, 15840, 1440, 1440, 0};
    std::uint32_t codePage_ = 0;
    // The object whose data are being written.
    std::unique_ptr<ByteSrc> ownedData_;
    ByteSrc* data_ = nullptr;
    std::uint16_t dataCode_ = 0, endCode_ = 0;
    std::uint32_t endState_ = 0;
};

class DsMdrGen : public DsModGen {
public:
    explicit DsMdrGen(MOPipe* document) : DsModGen(document, true) {}
};

} // namespace vexa
