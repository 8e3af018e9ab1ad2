// messaging/toolkit/wdqkenc.h — channel and login encryption.
//
// Two methods protect a channel: RC2 with a 40-bit key taken from the
// sender's login id (method 0, level 0x1000), and RC2 with a 128-bit key from
// a Diffie-Hellman agreement of the two ends (method 1, level 0x2000). The
// creating side offers, the accepting side answers with the strongest method
// it accepts, and the creator completes; each direction then has its own
// cipher, whose CBC chain runs on from message to message. Logins protect
// the password or token the same way. The cipher, the big numbers and the
// random generator are Crypto++'s.
//
// The 512-bit safe prime and the 8-byte first chaining value are constants
// every peer shares; they are settings of [Config] in parleyon.ini
// (WDQ_DH_PRIME, WDQ_RC2_CHAIN) with the suite's values as defaults.
#pragma once

#include "messaging/toolkit/ozmindr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace prly {

// Results of the manager and the methods.
enum : std::int32_t {
    kEncOk = 0,
    kEncBadState = 3,       // wrong state or an unreadable block
    kEncNoMethod = 4,       // no common method or no parameters
    kEncTooWeak = 5,        // the chosen method is weaker than the level offered
    kEncShortKey = 6,       // key material shorter than the method's key
};

// Encryption levels.
enum : std::uint16_t {
    kEncLevelNone = 0,
    kEncLevelAny = 1,
    kEncLevel40 = 0x1000,
    kEncLevel128 = 0x2000,
    kEncLevelStrict = 0x8000,
};

// The connection's code for a result of the manager.
std::uint32_t encryptionResultCode(std::int32_t result);

// Bytes wiped before they are freed or replaced.
class WdqkSecurityKey {
public:
    WdqkSecurityKey() = default;
    explicit WdqkSecurityKey(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    WdqkSecurityKey(const WdqkSecurityKey& o) : bytes_(o.bytes_) {}
    WdqkSecurityKey& operator=(const WdqkSecurityKey& o);
    ~WdqkSecurityKey() { wipe(); }
    void assign(const std::uint8_t* bytes, std::size_t n);
    void wipe();
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// RC2 of 5 or 16 key bytes (effective key length 1024) in CBC, padded.
class WdqkRc2 {
public:
    WdqkRc2(bool encrypting, const std::uint8_t* key, std::size_t keyLength);
    ~WdqkRc2();
    WdqkRc2(const WdqkRc2&) = delete;
    WdqkRc2& operator=(const WdqkRc2&) = delete;

    // Padded with n bytes of n (1 to 8): 8 bytes become 16; nothing stays nothing.
    OzmiOpaque encrypt(const OzmiOpaque& plain);
    // False for a length that is no multiple of 8, or a last byte outside 1 to 8.
    bool decrypt(const OzmiOpaque& cipher, OzmiOpaque& plain);
    bool encrypting() const { return encrypting_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool encrypting_;
};

// One key pair for the process, renewed after WDQ_DH_KEY_GENERATION_INTERVAL
// minutes; each object copies the pair in force when it is made.
class WdqkDiffieHellman {
public:
    static constexpr std::size_t kKeySize = 65;
    WdqkDiffieHellman();
    // The shared secret with a peer's public key; false for a key that is no
    // element of the group other than 0, 1 and p - 1.
    bool agree(const std::uint8_t* peer, std::size_t n);
    const WdqkSecurityKey& publicKey() const { return public_; }
    const WdqkSecurityKey& secret() const { return secret_; }
    bool valid() const { return valid_; }

    // The group: its prime as "<130 hex digits>h", and the generator 3.
    static std::string primeText();
    static std::uint32_t generator() { return 3; }

private:
    WdqkSecurityKey private_, public_, secret_;
    bool valid_ = false;
};

// The process's random generator (ANSI X9.17 over RC2), seeded anew from the
// kernel's randomness; done before every login key exchange.
bool renewRandomSeed();
void randomBytes(std::uint8_t* out, std::size_t n);

class EncMethod;
struct EncChannel;

class EncParams {
public:
    explicit EncParams(EncMethod* method) : method_(method) {}
    virtual ~EncParams() = default;
    EncMethod* method() const { return method_; }
    virtual std::unique_ptr<EncParams> clone() const = 0;
    // [u16 method id][u32 body length][body]
    virtual void write(OzmiNdr& writer) const = 0;
    WdqkRc2* cipher() const { return cipher_.get(); }
    void setCipher(std::unique_ptr<WdqkRc2> cipher) { cipher_ = std::move(cipher); }

protected:
    EncMethod* method_;
    std::shared_ptr<WdqkRc2> cipher_;
};

class EncParamsRc2 : public EncParams {
public:
    using EncParams::EncParams;
    std::unique_ptr<EncParams> clone() const override;
    void write(OzmiNdr& writer) const override;
};

class EncParamsDH : public EncParams {
public:
    EncParamsDH(EncMethod* method, const WdqkSecurityKey& publicKey) : EncParams(method), publicKey(publicKey) {}
    std::unique_ptr<EncParams> clone() const override;
    void write(OzmiNdr& writer) const override;
    WdqkSecurityKey publicKey;
};

class EncMethod {
public:
    virtual ~EncMethod() = default;
    virtual std::uint16_t id() const = 0;
    virtual std::uint16_t level() const = 0;
    virtual std::uint32_t keyLength() const = 0;
    // From the body of a parameter record.
    virtual std::int32_t readParams(OzmiNdr& body, std::uint32_t length, EncChannel& channel,
                                    std::unique_ptr<EncParams>& out) = 0;
    virtual std::int32_t makeOffer(EncChannel& channel, std::unique_ptr<EncParams>& out) = 0;
    virtual std::int32_t makeOwnParams(EncChannel& channel, std::unique_ptr<EncParams> offer,
                                       std::unique_ptr<EncParams>& out) = 0;
    std::int32_t encrypt(EncParams& params, const OzmiOpaque& plain, OzmiOpaque& out);
    std::int32_t decrypt(EncParams& params, const OzmiOpaque& cipher, OzmiOpaque& out);
};

// The encryption data of a channel.
struct EncData {
    std::uint16_t level = 0;
    std::unique_ptr<OzmiOpaque> received;
    std::vector<std::unique_ptr<EncParams>> offers;
    bool hasOffers = false;
    std::unique_ptr<EncParams> encrypt;
    std::unique_ptr<EncParams> decrypt;
    std::uint16_t negotiated = 0;
    bool strict = false;

    void marshal(OzmiNdr& writer) const;
    // Fails when a received block is held already.
    bool unmarshal(OzmiNdr& reader);
};

// What the encryption needs of a channel: the ids of its two ends, its
// encryption data and its key agreement.
struct EncChannel {
    OzmiRcString creatorId;
    OzmiRcString acceptorId;
    EncData enc;
    std::unique_ptr<WdqkDiffieHellman> dh;
};

class EncMngr {
public:
    static EncMngr& instance();
    EncMethod* method(std::uint16_t id) const;

    std::int32_t prepareOffer(EncChannel& channel);
    std::int32_t answerOffer(std::uint16_t& wanted, EncChannel& channel);
    std::int32_t completeNegotiation(std::uint16_t& answered, EncChannel& channel);
    std::int32_t encrypt(const OzmiOpaque& data, EncChannel& channel, OzmiOpaque& out);
    std::int32_t decrypt(const OzmiOpaque& data, EncChannel& channel, OzmiOpaque& out, bool& decrypted);
    // With key material: the key is its last key-length bytes.
    std::int32_t encryptWithKey(const WdqkSecurityKey& material, const OzmiOpaque& data, OzmiOpaque& out,
                                std::uint16_t method);
    std::int32_t decryptWithKey(const WdqkSecurityKey& material, const OzmiOpaque& data, OzmiOpaque& out,
                                std::uint16_t method);

private:
    EncMngr();
    std::int32_t readRecord(OzmiNdr& block, EncChannel& channel, std::unique_ptr<EncParams>& out, bool& known);
    std::array<std::unique_ptr<EncMethod>, 2> methods_;
};

// Login protection. Towards servers of minor version 26 and above: the
// secret under the 128-bit method keyed by an agreement with the server's
// key; the session key is that agreement. Towards 24 and 25: the password
// under the 40-bit method keyed by the time's last five digits.
struct ProtectedLogin {
    OzmiOpaque authData;
    std::uint16_t authType = 0;
    WdqkSecurityKey sessionKey;
};
std::int32_t protectLogin(std::uint32_t serverValue, const OzmiRcString& secret, bool isToken,
                          const OzmiOpaque& serverPublicKey, ProtectedLogin& out);
std::int32_t protectOldLogin(const OzmiRcString& password, std::int64_t now, ProtectedLogin& out);

} // namespace prly
