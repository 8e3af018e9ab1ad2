// services/engines/pdf/pdfsign.cpp — signing PDF documents with OpenSSL's CMS.

#include "services/engines/pdf/pdfsign.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace pdfsign {

namespace {

// Room for the signature: DER bytes, written as twice as many hex digits.
constexpr std::size_t kReserve = 16384;
// Ten digits hold the place of each number that write() fills into /ByteRange, so real offsets of
// up to ten digits fit without moving any byte of the file.
constexpr const char* kRangeMark = "9999999999";

// Takes the oldest error of this thread's OpenSSL queue and drops the rest, so that no stale entry
// is reported for a later failure. The text is empty when nothing is queued.
std::string openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = {};
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string pdfDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // The text needs 18 bytes: "D:", fourteen digits, "Z" and the terminating null. The "Z" is
    // true only because gmtime_r, not localtime_r, filled the fields.
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
    return text;
}

// The first occurrence of needle after from; npos also when it occurs twice.
std::size_t findOnce(const std::string& bytes, const std::string& needle, std::size_t from = 0)
{
    const std::size_t at = bytes.find(needle, from);
    // The second search starts one byte after the first hit, so overlapping occurrences count as
    // two as well. An ambiguous match is treated like none, because write() must not patch the
    // wrong place.
    if (at == std::string::npos || bytes.find(needle, at + 1) != std::string::npos)
        return std::string::npos;
    return at;
}

} // namespace

// Owns what PKCS12_parse hands out. The three free functions accept null, so a set that is only
// partly filled is released correctly too.
struct Identity::Keys {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    ~Keys()
    {
        EVP_PKEY_free(key);
        X509_free(certificate);
        sk_X509_pop_free(chain, X509_free);
    }
};

// keys_ is complete before the body runs, so each throw below still destroys it and frees whatever
// the parser had stored there.
Identity::Identity(const std::string& path, const std::string& password) : keys_(std::make_unique<Keys>())
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SigningError("the identity file " + path + " cannot be read");
    std::ostringstream data;
    data << in.rdbuf();
    const std::string bytes = data.str();
    // d2i_PKCS12 moves the pointer it is given past the bytes it read, hence a separate variable
    // instead of the string's own data pointer.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    if (!p12)
        throw SigningError("the identity file " + path + " is not a PKCS#12 file");
    const bool opened = PKCS12_parse(p12, password.c_str(), &keys_->key, &keys_->certificate, &keys_->chain) == 1;
    PKCS12_free(p12);
    ERR_clear_error();
    if (!opened)
        throw SigningError("the password does not open the identity file " + path);
    // A container can open with the right password and still lack a key or a matching certificate,
    // and both are needed by commonName() and CMS_sign.
    if (!keys_->key || !keys_->certificate)
        throw SigningError("the identity file " + path + " holds no key with its certificate");
    if (X509_check_private_key(keys_->certificate, keys_->key) != 1) {
        ERR_clear_error();
        throw SigningError("the identity file's key does not belong to its certificate");
    }
}

// Defined here, where Keys is complete: the header only declares it, and the unique_ptr needs the
// full type to delete it.
Identity::~Identity() = default;

// The buffer starts zeroed, so a certificate without a common name gives an empty string, which
// prepare() takes as a reason to leave out /Name. Longer names are cut to 255 bytes.
std::string Identity::commonName() const
{
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(keys_->certificate), NID_commonName, name, sizeof name);
    return name;
}

QPDFObjectHandle addField(QPDF& pdf, const std::string& name, int page)
{
    if (pdf.isEncrypted())
        throw SigningError("an encrypted document cannot be signed");
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size())
        throw SigningError("the document has no page " + std::to_string(page));
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) {
        form = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/AcroForm", form);
    }
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) {
        fields = QPDFObjectHandle::newArray();
        form.replaceKey("/Fields", fields);
    }
    // A clash is possible only with a field that was in the array before, since a newly made array
    // is empty. A throw here therefore leaves the document as it was.
    for (int i = 0; i < fields.getArrayNItems(); ++i) {
        QPDFObjectHandle title = fields.getArrayItem(i).getKey("/T");
        if (title.isString() && title.getUTF8Value() == name)
            throw SigningError("the document has a field named " + name);
    }
    QPDFObjectHandle pageObject = pages[static_cast<std::size_t>(page)].getObjectHandle();
    // One object serves as both form field and page annotation. The empty rectangle makes it
    // invisible, and 132 is 128 + 4, the annotation flags Locked and Print.
    QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /F 132 >>"));
    widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
    widget.replaceKey("/P", pageObject);
    // The handle shares its array with the form's /Fields key, so appending here changes the
    // document itself; the same holds for /Annots below.
    fields.appendItem(widget);
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        pageObject.replaceKey("/Annots", annots);
    }
    annots.appendItem(widget);
    // Signatures exist, and the file must be saved by appending to it.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    return widget;
}

void prepare(QPDF& pdf, QPDFObjectHandle field, const Identity& identity, const Details& details)
{
    // The file is written whole: a signature made earlier would no longer
    // cover it.
    QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    for (int i = 0; fields.isArray() && i < fields.getArrayNItems(); ++i) {
        QPDFObjectHandle value = fields.getArrayItem(i).getKey("/V");
        // The field from addField() has no /V yet and passes. A dictionary with a /ByteRange array
        // marks a signature already made, or one already prepared.
        if (value.isDictionary() && value.getKey("/ByteRange").isArray())
            throw SigningError("the document is signed already");
    }
    QPDFObjectHandle signature = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 ") +
        kRangeMark + " " + kRangeMark + " " + kRangeMark + "] >>"));
    // Zero bytes are written as hex digits, which gives the run of 2 * kReserve zeros between
    // angle brackets that write() looks for. Its length must stay tied to kReserve.
    signature.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(kReserve, '\0')));
    signature.replaceKey("/M", QPDFObjectHandle::newString(pdfDate()));
    if (!identity.commonName().empty())
        signature.replaceKey("/Name", QPDFObjectHandle::newUnicodeString(identity.commonName()));
    if (!details.reason.empty())
        signature.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString(details.reason));
    if (!details.location.empty())
        signature.replaceKey("/Location", QPDFObjectHandle::newUnicodeString(details.location));
    if (!details.contactInfo.empty())
        signature.replaceKey("/ContactInfo", QPDFObjectHandle::newUnicodeString(details.contactInfo));
    field.replaceKey("/V", signature);
}

std::string write(QPDF& pdf, const Identity* identity)
{
    std::string bytes;
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The signature's dictionary must stand in the file as it is written.
        if (identity)
            writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& e) {
        throw SigningError(std::string("the document cannot be written: ") + e.what());
    }
    if (!identity)
        return bytes;

    // The offset found is that of the opening "<"; the brackets themselves belong to the gap that
    // is not signed.
    const std::size_t contents = findOnce(bytes, "<" + std::string(2 * kReserve, '0') + ">");
    const std::string marks = std::string(kRangeMark) + " " + kRangeMark + " " + kRangeMark;
    const std::size_t range = findOnce(bytes, marks);
    // A missing mark is passed on as npos. Without this, rfind would search from the end of the
    // file and return some unrelated bracket.
    const std::size_t open = range == std::string::npos ? range : bytes.rfind('[', range);
    const std::size_t close = range == std::string::npos ? range : bytes.find(']', range);
    if (contents == std::string::npos || open == std::string::npos || close == std::string::npos)
        throw SigningError("the document has no one signature to make");
    // Just past the closing ">". With contents at 1000 this is 1000 + 32768 + 2 = 33770, so the
    // ranges read 0 1000 33770 and the number of bytes left.
    const std::size_t after = contents + 2 * kReserve + 2;
    char text[128];
    std::snprintf(text, sizeof text, "[0 %zu %zu %zu]", contents, after, bytes.size() - after);
    std::string ranges = text;
    const std::size_t width = close + 1 - open;
    if (ranges.size() > width)
        throw SigningError("the document is too large to sign");
    // Blanks go in before the closing "]", so the new array is exactly as wide as the old one. Any
    // other width would shift the offsets it has just stated.
    ranges.insert(ranges.size() - 1, width - ranges.size(), ' ');
    bytes.replace(open, width, ranges);

    // Cut out only after /ByteRange has its final text, because that text lies inside the signed
    // bytes.
    const std::string signedBytes = bytes.substr(0, contents) + bytes.substr(after);
    BIO* in = BIO_new_mem_buf(signedBytes.data(), static_cast<int>(signedBytes.size()));
    const Identity::Keys& keys = identity->keys();
    // CMS_BINARY keeps OpenSSL from translating line ends, which would change the digest, and
    // CMS_DETACHED leaves the document's bytes out of the signature.
    CMS_ContentInfo* cms = in ? CMS_sign(keys.certificate, keys.key, keys.chain, in,
                                         CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP)
                              : nullptr;
    BIO_free(in);
    if (!cms)
        throw SigningError("the signature cannot be made: " + openSslError());
    // Null asks i2d_CMS_ContentInfo to allocate the buffer, which must then be released on the
    // failing path as well as at the end.
    unsigned char* der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    if (size <= 0 || static_cast<std::size_t>(size) > kReserve) {
        OPENSSL_free(der);
        throw SigningError("the signature does not fit its place");
    }
    static const char digits[] = "0123456789ABCDEF";
    // Each byte becomes two digits after the "<": byte 0, if 0x30, puts "3" at contents + 1 and
    // "0" at contents + 2. Places beyond the signature keep their zeros as padding.
    for (int i = 0; i < size; ++i) {
        bytes[contents + 1 + 2 * static_cast<std::size_t>(i)] = digits[der[i] >> 4];
        bytes[contents + 2 + 2 * static_cast<std::size_t>(i)] = digits[der[i] & 0xF];
    }
    OPENSSL_free(der);
    return bytes;
}

} // namespace pdfsign
