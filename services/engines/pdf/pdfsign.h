// services/engines/pdf/pdfsign.h — digital signatures of the PDF
// application: the signer's identity from a PKCS#12 identity file, an
// invisible signature field, and the document written with a detached
// CMS signature (adbe.pkcs7.detached, SHA-256) over all its bytes but the
// signature itself.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace pdfsign {

struct SigningError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The key and certificates of an identity file.
class Identity {
public:
    // Throws SigningError when the file cannot be read or the password does
    // not open it; the message never holds the password.
    Identity(const std::string& path, const std::string& password);
    ~Identity();
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;
    std::string commonName() const;

    struct Keys;
    const Keys& keys() const { return *keys_; }

private:
    std::unique_ptr<Keys> keys_;
};

struct Details {
    std::string location, reason, contactInfo;
};

// Adds an invisible signature field of that name on the page (0-based);
// throws SigningError when the name is taken or there is no such page.
QPDFObjectHandle addField(QPDF& pdf, const std::string& name, int page);

// Makes the field's value a signature still to be made; the document must
// then be written with write().
void prepare(QPDF& pdf, QPDFObjectHandle field, const Identity& identity, const Details& details);

// The document's bytes; with an identity, its prepared signature is made
// over them. Throws SigningError.
std::string write(QPDF& pdf, const Identity* identity);

} // namespace pdfsign
