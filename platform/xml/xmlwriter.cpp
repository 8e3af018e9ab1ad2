// platform/xml/xmlwriter.cpp — the streaming writer over libxml2's text
// writer, into a temporary file renamed when the document is whole.

#include "platform/xml/xmlwriter.h"

#include "platform/xml/xmldom.h"

#include <libxml/xmlwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

namespace plat {

// Streams XML through a libxml2 text writer into a temporary file and renames that file onto the
// target path once it is complete. open() starts a document, the writing calls add to it in
// document order, and finish() or abandon() ends it. They share this state: writer is null unless
// a document is open, temporary names the file still to be removed, and failed, once set, makes
// the writing calls return false until the next open().
struct XmlStreamWriter::Impl {
    xmlTextWriterPtr writer = nullptr;
    std::string path;
    std::string temporary;
    bool failed = false;

    bool check(int rc)
    {
        // libxml2 reports an error as a negative count; a later success does not clear the flag.
        if (rc < 0)
            failed = true;
        return !failed;
    }
    void close()
    {
        if (writer) {
            xmlFreeTextWriter(writer);
            writer = nullptr;
        }
    }
};

XmlStreamWriter::XmlStreamWriter() : impl_(new Impl) {}

XmlStreamWriter::~XmlStreamWriter()
{
    abandon();
    delete impl_;
}

namespace {

const xmlChar* xc(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

} // namespace

bool XmlStreamWriter::open(const std::string& path)
{
    abandon();
    static std::atomic<unsigned> counter{0};
    impl_->path = path;
    // For "out.xml" in process 812 the first name is "out.xml.writing-812-1"; staying in the same
    // directory lets rename() replace the target in one step.
    impl_->temporary = path + ".writing-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    impl_->failed = false;
    impl_->writer = xmlNewTextWriterFilename(impl_->temporary.c_str(), 0);
    if (!impl_->writer) {
        impl_->temporary.clear();
        return false;
    }
    return true;
}

bool XmlStreamWriter::raw(std::string_view text)
{
    if (!impl_->writer || impl_->failed)
        return false;
    // A string_view need not end in a null byte, which libxml2 relies on, hence the copy.
    const std::string copy(text);
    return impl_->check(xmlTextWriterWriteRaw(impl_->writer, xc(copy)));
}

bool XmlStreamWriter::startElement(std::string_view name)
{
    if (!impl_->writer || impl_->failed || !xmlIsName(name))
        return false;
    return impl_->check(xmlTextWriterStartElement(impl_->writer, xc(std::string(name))));
}

bool XmlStreamWriter::attribute(std::string_view name, std::string_view value)
{
    if (!impl_->writer || impl_->failed || !xmlIsName(name) || !xmlCanCarry(value))
        return false;
    return impl_->check(
        xmlTextWriterWriteAttribute(impl_->writer, xc(std::string(name)), xc(std::string(value))));
}

bool XmlStreamWriter::text(std::string_view value)
{
    if (!impl_->writer || impl_->failed || !xmlCanCarry(value))
        return false;
    return impl_->check(xmlTextWriterWriteString(impl_->writer, xc(std::string(value))));
}

bool XmlStreamWriter::endElement()
{
    if (!impl_->writer || impl_->failed)
        return false;
    return impl_->check(xmlTextWriterEndElement(impl_->writer));
}

bool XmlStreamWriter::finish()
{
    if (!impl_->writer)
        return false;
    impl_->check(xmlTextWriterEndDocument(impl_->writer));
    impl_->check(xmlTextWriterFlush(impl_->writer));
    // Freeing the writer closes its file, so this comes before the sync and the rename.
    impl_->close();
    bool ok = !impl_->failed;
    if (ok) {
        const int fd = ::open(impl_->temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (ok)
        ok = std::rename(impl_->temporary.c_str(), impl_->path.c_str()) == 0;
    if (!ok)
        std::remove(impl_->temporary.c_str());
    // Emptied so that a later abandon(), also from the destructor, has nothing to remove.
    impl_->temporary.clear();
    return ok;
}

void XmlStreamWriter::abandon()
{
    impl_->close();
    if (!impl_->temporary.empty())
        std::remove(impl_->temporary.c_str());
    impl_->temporary.clear();
}

} // namespace plat
