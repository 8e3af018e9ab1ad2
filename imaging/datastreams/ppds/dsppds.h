// imaging/datastreams/ppds/dsppds.h — the parser of "PPDS_LVL3" (and of
// "ASCII" read with the default layout): the converter's pages delivered as
// a metaobject pipe, a document metaobject first and the stream's end last.
//
// Clones share the converter and the table of what was parsed; each parse
// step converts as far as the source reaches, and a source that is not yet
// complete answers 1105 until more of it has arrived.
#pragma once

#include "imaging/datastreams/dsskel.h"
#include "imaging/datastreams/textopts.h"

#include <memory>

namespace vexa {

class FontMetrics;

namespace ppds {
class Converter;
}

class DsPPDS : public DsSkel {
public:
    // Takes the source. Options: the caller's block (copied; at most 56
    // bytes read) or null for the printer's defaults. Metrics default to the
    // system's.
    DsPPDS(ByteSrc* source, const TextFormatOptions* options, FontMetrics* metrics = nullptr);
    DsPPDS(const DsPPDS& other);
    ~DsPPDS() override;
    MOPipe* clone() override;

    // The block as the checks left it (corrected fields kept).
    const TextFormatOptions* options() const;
    ppds::Converter* converter() const;

protected:
    Error parseNext(Metaobj*& next) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The checks of a caller's option block: corrects what can be corrected and
// answers one 1109 (an error) with the detail of the last rule broken.
Error CheckTextOptions(TextFormatOptions& options);

// Installs the text parsers in the built-in module.
void RegisterTextFormats();

} // namespace vexa
