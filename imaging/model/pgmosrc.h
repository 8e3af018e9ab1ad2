// imaging/model/pgmosrc.h — a page read as one stream of metaobjects for
// the format generators: the page metaobject, the group of the resources its
// output needs, each object after its area, an end of the page and the end.
#pragma once

#include "imaging/model/docmosrc.h"

namespace vexa {

class PgMOSrc : public StoredMOSrc {
public:
    // Takes over the page metaobject and the group's start (may be null);
    // the resources and entries stay the page's and must outlive every
    // clone. With option 1, references of type 1 or 3 and what only they
    // name stay out of the stream.
    PgMOSrc(Metaobj* page, std::vector<Resource*> resources, std::vector<ObjEntry*> entries, Metaobj* groupStart,
            std::uint32_t option);
    MOPipe* clone() override;

private:
    using StoredMOSrc::StoredMOSrc;
};

} // namespace vexa
