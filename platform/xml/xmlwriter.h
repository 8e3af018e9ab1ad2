// platform/xml/xmlwriter.h — a streaming XML writer for documents too large
// to hold: elements are written as they are finished, so memory stays with
// the depth of the tree, not its size. The file is written under a
// temporary name and takes its own name only when finish() succeeds; a
// writer that goes unfinished leaves nothing behind.
#pragma once

#include "platform/export.h"

#include <string>
#include <string_view>

namespace plat {

class QAN_EXPORT XmlStreamWriter {
public:
    XmlStreamWriter();
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // Opens the temporary file beside path. False when it cannot be made.
    bool open(const std::string& path);
    // Text written as it stands (a processing instruction, a line end).
    bool raw(std::string_view text);
    // False for a name that is no XML name; nothing is written then.
    bool startElement(std::string_view name);
    // False, writing nothing, for a value that XML cannot carry (xmlCanCarry):
    // what is written always reads back as it was given.
    bool attribute(std::string_view name, std::string_view value);
    bool text(std::string_view value);
    bool endElement();
    // Closes every open element, flushes, syncs and renames onto the path.
    bool finish();
    // Stops and removes the temporary file.
    void abandon();

private:
    struct Impl;
    Impl* impl_;
};

} // namespace plat
