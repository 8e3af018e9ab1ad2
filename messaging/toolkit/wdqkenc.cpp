// messaging/toolkit/wdqkenc.cpp — channel and login encryption.

#include "messaging/toolkit/wdqkenc.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmirt.h"

#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>
#include <cryptopp/rc2.h>
#include <cryptopp/rng.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/random.h>

namespace prly {

namespace {

constexpr const char* kDefaultPrime =
    "00FB9310932CB5E9CA4D8659D19F27943AE7BDFE7C19385EBC24602EA7101B413E2B42EB41A3B414B891B859997C1BE5298ADF838257469BDD8F364DA4D436EC27h";
constexpr const char* kDefaultChain = "BF95D666AAF40E94";
constexpr int kEffectiveKeyBits = 1024;

OzmiDebug& encryptionTrace()
{
    static OzmiDebug category("WDQK_DEBUG", "WDQK");
    return category;
}

std::array<std::uint8_t, 8> firstChain()
{
    static const std::array<std::uint8_t, 8> chain = [] {
        OzmiControlString setting("WDQ_RC2_CHAIN", kDefaultChain, "Config");
        std::array<std::uint8_t, 8> out{};
        const char* hex = setting.value();
        if (std::strlen(hex) != 16 || std::strspn(hex, "0123456789abcdefABCDEF") != 16)
            hex = kDefaultChain;
        for (int i = 0; i < 8; ++i) {
            char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
            out[i] = static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
        }
        return out;
    }();
    return chain;
}

bool kernelRandom(std::uint8_t* out, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::getrandom(out, n, 0);
        if (got <= 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The process's generator and key pair.
struct Shared {
    std::mutex lock;
    std::unique_ptr<CryptoPP::X917RNG> rng;
    WdqkSecurityKey privateKey, publicKey;
    std::chrono::steady_clock::time_point made{};
    bool havePair = false;
};

Shared& shared()
{
    static Shared s;
    return s;
}

CryptoPP::Integer prime()
{
    static const CryptoPP::Integer p(WdqkDiffieHellman::primeText().c_str());
    return p;
}

std::vector<std::uint8_t> fixed(const CryptoPP::Integer& n)
{
    std::vector<std::uint8_t> out(WdqkDiffieHellman::kKeySize);
    n.Encode(out.data(), out.size());
    return out;
}

bool renewLocked(Shared& s)
{
    std::uint8_t key[65], seed[8];
    if (!kernelRandom(key, sizeof key) || !kernelRandom(seed, sizeof seed))
        return false;
    auto* cipher = new CryptoPP::RC2::Encryption(key, sizeof key, 65);
    s.rng = std::make_unique<CryptoPP::X917RNG>(cipher, seed);
    std::memset(key, 0, sizeof key);
    return true;
}

// The interval setting in minutes, read once.
std::chrono::minutes pairLifetime()
{
    static const int minutes = OzmiControlInt("WDQ_DH_KEY_GENERATION_INTERVAL", 10, "Config").value();
    return std::chrono::minutes(minutes > 0 ? minutes : 10);
}

// The bytes of an id text that key the 40-bit method: the first five,
// zeros behind a shorter text.
std::vector<std::uint8_t> idKey(const OzmiRcString& id)
{
    std::vector<std::uint8_t> key(5, 0);
    std::memcpy(key.data(), id.c_str(), std::min<std::size_t>(5, id.length()));
    return key;
}

std::vector<std::uint8_t> lastBytes(const WdqkSecurityKey& material, std::size_t n)
{
    const auto& b = material.bytes();
    return std::vector<std::uint8_t>(b.end() - static_cast<std::ptrdiff_t>(n), b.end());
}

} // namespace

std::uint32_t encryptionResultCode(std::int32_t result)
{
    switch (result) {
    case 0: return 0;
    case 1: return 0x8000001E;
    case 2: return 0x8000001F;
    case 3: return 0x80000020;
    case 4: return 0x80000021;
    default: return 0x8000001D;
    }
}

// --- keys and ciphers ---

WdqkSecurityKey& WdqkSecurityKey::operator=(const WdqkSecurityKey& o)
{
    if (this != &o) {
        wipe();
        bytes_ = o.bytes_;
    }
    return *this;
}

void WdqkSecurityKey::assign(const std::uint8_t* bytes, std::size_t n)
{
    wipe();
    bytes_.assign(bytes, bytes + n);
}

void WdqkSecurityKey::wipe()
{
    volatile std::uint8_t* p = bytes_.data();
    for (std::size_t i = 0; i < bytes_.size(); ++i)
        p[i] = 0;
    bytes_.clear();
}

struct WdqkRc2::Impl {
    std::unique_ptr<CryptoPP::BlockTransformation> cipher;
    std::array<std::uint8_t, 8> chain;
};

WdqkRc2::WdqkRc2(bool encrypting, const std::uint8_t* key, std::size_t keyLength)
    : impl_(std::make_unique<Impl>()), encrypting_(encrypting)
{
    if (encrypting)
        impl_->cipher = std::make_unique<CryptoPP::RC2::Encryption>(key, keyLength, kEffectiveKeyBits);
    else
        impl_->cipher = std::make_unique<CryptoPP::RC2::Decryption>(key, keyLength, kEffectiveKeyBits);
    impl_->chain = firstChain();
}

WdqkRc2::~WdqkRc2() = default;

OzmiOpaque WdqkRc2::encrypt(const OzmiOpaque& plain)
{
    if (plain.length() == 0)
        return OzmiOpaque();
    const std::size_t pad = 8 - plain.length() % 8;
    std::vector<std::uint8_t> data(plain.data(), plain.data() + plain.length());
    data.insert(data.end(), pad, static_cast<std::uint8_t>(pad));
    for (std::size_t at = 0; at < data.size(); at += 8) {
        for (int i = 0; i < 8; ++i)
            data[at + i] ^= impl_->chain[i];
        impl_->cipher->ProcessBlock(&data[at]);
        std::memcpy(impl_->chain.data(), &data[at], 8);
    }
    return OzmiOpaque(static_cast<std::uint32_t>(data.size()), data.data(), true);
}

bool WdqkRc2::decrypt(const OzmiOpaque& cipher, OzmiOpaque& plain)
{
    if (cipher.length() == 0 || cipher.length() % 8 != 0)
        return false;
    std::vector<std::uint8_t> data(cipher.data(), cipher.data() + cipher.length());
    std::array<std::uint8_t, 8> chain = impl_->chain;
    for (std::size_t at = 0; at < data.size(); at += 8) {
        std::array<std::uint8_t, 8> next;
        std::memcpy(next.data(), &data[at], 8);
        impl_->cipher->ProcessBlock(&data[at]);
        for (int i = 0; i < 8; ++i)
            data[at + i] ^= chain[i];
        chain = next;
    }
    impl_->chain = chain;   // the chain runs on, also past a bad padding
    const std::uint8_t n = data.back();
    if (n < 1 || n > 8)
        return false;
    plain.assignCopy(static_cast<std::uint32_t>(data.size() - n), data.data());
    return true;
}

// --- random numbers and the key agreement ---

bool renewRandomSeed()
{
    Shared& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    return renewLocked(s);
}

void randomBytes(std::uint8_t* out, std::size_t n)
{
    Shared& s = shared();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.rng && !renewLocked(s)) {
        encryptionTrace().print("Error in WdqkDiffieHellman::WdqkDiffieHellman - renewRandomSeed failed");
        kernelRandom(out, n);
        return;
    }
    s.rng->GenerateBlock(out, n);
}

std::string WdqkDiffieHellman::primeText()
{
    static const std::string text = [] {
        OzmiControlString setting("WDQ_DH_PRIME", kDefaultPrime, "Config");
        const std::string value = setting.value();
        // 130 hexadecimal digits and the "h" that marks them.
        if (value.size() == 131 && value.back() == 'h' &&
            value.find_first_not_of("0123456789abcdefABCDEF") == 130)
            return value;
        return std::string(kDefaultPrime);
    }();
    return text;
}

WdqkDiffieHellman::WdqkDiffieHellman()
{
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.rng && !renewLocked(s)) {
            encryptionTrace().print("Error in WdqkDiffieHellman::WdqkDiffieHellman - renewRandomSeed failed");
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!s.havePair || now - s.made >= pairLifetime()) {
            CryptoPP::Integer x;
            x.Randomize(*s.rng, 520);
            const CryptoPP::Integer y = a_exp_b_mod_c(CryptoPP::Integer(generator()), x, prime());
            s.privateKey = WdqkSecurityKey(fixed(x));
            s.publicKey = WdqkSecurityKey(fixed(y));
            x = CryptoPP::Integer::Zero();
            s.made = now;
            s.havePair = true;
        }
        private_ = s.privateKey;
        public_ = s.publicKey;
    }
    valid_ = true;
}

bool WdqkDiffieHellman::agree(const std::uint8_t* peer, std::size_t n)
{
    if (!valid_ || !peer || n == 0 || n > kKeySize)
        return false;
    const CryptoPP::Integer y(peer, n);
    const CryptoPP::Integer p = prime();
    // 0, 1 and p - 1 would make a secret anyone can guess.
    if (y <= CryptoPP::Integer::One() || y >= p - CryptoPP::Integer::One())
        return false;
    CryptoPP::Integer x(private_.bytes().data(), private_.size());
    CryptoPP::Integer z = a_exp_b_mod_c(y, x, p);
    secret_ = WdqkSecurityKey(fixed(z));
    x = CryptoPP::Integer::Zero();
    z = CryptoPP::Integer::Zero();
    return true;
}

// --- parameters ---

std::unique_ptr<EncParams> EncParamsRc2::clone() const
{
    auto copy = std::make_unique<EncParamsRc2>(method_);
    copy->cipher_ = cipher_;
    return copy;
}

void EncParamsRc2::write(OzmiNdr& writer) const
{
    writer.putShort(method_->id(), true);
    writer.putLong(0, true);
}

std::unique_ptr<EncParams> EncParamsDH::clone() const
{
    auto copy = std::make_unique<EncParamsDH>(method_, publicKey);
    copy->cipher_ = cipher_;
    return copy;
}

void EncParamsDH::write(OzmiNdr& writer) const
{
    writer.putShort(method_->id(), true);
    writer.putLong(static_cast<std::uint32_t>(publicKey.size()), true);
    writer.putBytes(publicKey.bytes().data(), static_cast<std::uint32_t>(publicKey.size()));
}

std::int32_t EncMethod::encrypt(EncParams& params, const OzmiOpaque& plain, OzmiOpaque& out)
{
    if (!params.cipher() || !params.cipher()->encrypting())
        return kEncNoMethod;
    out = params.cipher()->encrypt(plain);
    return kEncOk;
}

std::int32_t EncMethod::decrypt(EncParams& params, const OzmiOpaque& cipher, OzmiOpaque& out)
{
    if (!params.cipher() || params.cipher()->encrypting())
        return kEncNoMethod;
    return params.cipher()->decrypt(cipher, out) ? kEncOk : kEncBadState;
}

namespace {

bool creating(const EncChannel& channel) { return channel.enc.hasOffers; }

class Rc2Method40 : public EncMethod {
public:
    std::uint16_t id() const override { return 0; }
    std::uint16_t level() const override { return kEncLevel40; }
    std::uint32_t keyLength() const override { return 5; }

    std::int32_t readParams(OzmiNdr&, std::uint32_t length, EncChannel& channel,
                            std::unique_ptr<EncParams>& out) override
    {
        if (length != 0)
            return kEncBadState;
        // The peer's direction is keyed by the peer's id.
        const auto key = idKey(creating(channel) ? channel.acceptorId : channel.creatorId);
        out = std::make_unique<EncParamsRc2>(this);
        out->setCipher(std::make_unique<WdqkRc2>(false, key.data(), key.size()));
        return kEncOk;
    }
    std::int32_t makeOffer(EncChannel& channel, std::unique_ptr<EncParams>& out) override
    {
        const auto key = idKey(channel.creatorId);
        out = std::make_unique<EncParamsRc2>(this);
        out->setCipher(std::make_unique<WdqkRc2>(true, key.data(), key.size()));
        return kEncOk;
    }
    std::int32_t makeOwnParams(EncChannel& channel, std::unique_ptr<EncParams> offer,
                               std::unique_ptr<EncParams>& out) override
    {
        if (creating(channel)) {
            out = std::move(offer);   // the offer is keyed already
            return kEncOk;
        }
        const auto key = idKey(channel.acceptorId);
        out = std::make_unique<EncParamsRc2>(this);
        out->setCipher(std::make_unique<WdqkRc2>(true, key.data(), key.size()));
        return kEncOk;
    }
};

class Rc2Method128 : public EncMethod {
public:
    std::uint16_t id() const override { return 1; }
    std::uint16_t level() const override { return kEncLevel128; }
    std::uint32_t keyLength() const override { return 16; }

    static WdqkDiffieHellman& agreement(EncChannel& channel)
    {
        if (!channel.dh)
            channel.dh = std::make_unique<WdqkDiffieHellman>();
        return *channel.dh;
    }

    std::int32_t readParams(OzmiNdr& body, std::uint32_t length, EncChannel& channel,
                            std::unique_ptr<EncParams>& out) override
    {
        const std::uint8_t* peer = nullptr;
        if (length == 0 || length > WdqkDiffieHellman::kKeySize || !body.getPointer(length, peer))
            return kEncBadState;
        WdqkDiffieHellman& dh = agreement(channel);
        if (!dh.agree(peer, length))
            return kEncBadState;
        if (dh.secret().size() < keyLength())
            return kEncShortKey;
        const auto key = lastBytes(dh.secret(), keyLength());
        if (creating(channel))
            out = std::make_unique<EncParamsRc2>(this);
        else
            out = std::make_unique<EncParamsDH>(this, dh.publicKey());
        out->setCipher(std::make_unique<WdqkRc2>(false, key.data(), key.size()));
        return kEncOk;
    }
    std::int32_t makeOffer(EncChannel& channel, std::unique_ptr<EncParams>& out) override
    {
        out = std::make_unique<EncParamsDH>(this, agreement(channel).publicKey());
        return kEncOk;
    }
    std::int32_t makeOwnParams(EncChannel& channel, std::unique_ptr<EncParams> offer,
                               std::unique_ptr<EncParams>& out) override
    {
        WdqkDiffieHellman& dh = agreement(channel);
        if (dh.secret().size() < keyLength())
            return kEncShortKey;
        out = creating(channel) && offer ? std::move(offer) : std::make_unique<EncParamsDH>(this, dh.publicKey());
        const auto key = lastBytes(dh.secret(), keyLength());
        out->setCipher(std::make_unique<WdqkRc2>(true, key.data(), key.size()));
        return kEncOk;
    }
};

} // namespace

// --- the encryption data's wire form ---

void EncData::marshal(OzmiNdr& writer) const
{
    writer.putShort(level, true);
    if (level == 0)
        return;
    if (received) {
        received->marshal(writer);
        return;
    }
    OzmiNdr block;
    if (hasOffers) {
        block.putLong(static_cast<std::uint32_t>(offers.size()), true);
        for (const auto& offer : offers)
            offer->write(block);
    } else if (decrypt) {
        decrypt->write(block);
    }
    block.putShort(negotiated, true);
    block.putByte(strict ? 1 : 0);
    writer.putLong(block.offset(), true);
    writer.putBytes(block.data(), block.offset());
}

bool EncData::unmarshal(OzmiNdr& reader)
{
    if (received)
        return false;
    if (!reader.getShort(level, true))
        return false;
    if (level == 0)
        return true;
    auto block = std::make_unique<OzmiOpaque>();
    if (!block->unmarshal(reader, true))
        return false;
    if (block->length() > 0)
        received = std::move(block);
    return true;
}

// --- the manager ---

EncMngr& EncMngr::instance()
{
    static EncMngr manager;
    return manager;
}

EncMngr::EncMngr()
{
    methods_[0] = std::make_unique<Rc2Method40>();
    methods_[1] = std::make_unique<Rc2Method128>();
}

EncMethod* EncMngr::method(std::uint16_t id) const { return id < methods_.size() ? methods_[id].get() : nullptr; }

std::int32_t EncMngr::readRecord(OzmiNdr& block, EncChannel& channel, std::unique_ptr<EncParams>& out, bool& known)
{
    std::uint16_t id = 0;
    std::uint32_t length = 0;
    known = false;
    if (!block.getShort(id, true) || !block.getLong(length, true) || length > block.remaining())
        return kEncBadState;
    EncMethod* m = method(id);
    if (!m) {
        const std::uint8_t* skip = nullptr;
        block.getPointer(length, skip);   // a method not known here is stepped over
        return kEncOk;
    }
    known = true;
    const std::uint32_t end = block.offset() + length;
    const std::int32_t r = m->readParams(block, length, channel, out);
    block.setOffset(end);
    return r;
}

std::int32_t EncMngr::prepareOffer(EncChannel& channel)
{
    EncData& e = channel.enc;
    if (e.received || e.hasOffers || e.encrypt || e.decrypt)
        return kEncBadState;
    if (e.level & kEncLevelStrict) {
        e.strict = true;
        e.level &= ~kEncLevelStrict;
    }
    e.negotiated = e.level;
    if (e.level == 0)
        return kEncOk;
    std::vector<std::unique_ptr<EncParams>> offers;
    for (const auto& m : methods_) {
        if (m->level() < e.level)
            continue;
        std::unique_ptr<EncParams> offer;
        if (m->makeOffer(channel, offer) == kEncOk && offer)
            offers.push_back(std::move(offer));
    }
    if (offers.empty()) {
        if (e.level != kEncLevelAny)
            return kEncNoMethod;
        e.level = e.negotiated = 0;
        return kEncOk;
    }
    e.offers = std::move(offers);
    e.hasOffers = true;
    return kEncOk;
}

std::int32_t EncMngr::answerOffer(std::uint16_t& wanted, EncChannel& channel)
{
    EncData& e = channel.enc;
    if (e.encrypt || e.decrypt || e.hasOffers)
        return kEncBadState;
    if (e.level & kEncLevelStrict) {
        e.strict = true;
        e.level &= ~kEncLevelStrict;
    }
    if (wanted & kEncLevelStrict) {
        e.strict = true;
        wanted &= ~kEncLevelStrict;
    }
    e.negotiated = wanted;
    const std::uint16_t offered = e.level;
    if (offered == 0) {
        if (e.received)
            return kEncBadState;
        if (wanted == 0)
            return kEncOk;
        if (wanted != kEncLevelAny)
            return kEncNoMethod;
        wanted = e.negotiated = 0;
        return kEncOk;
    }
    if (offered == kEncLevelAny && wanted <= kEncLevelAny) {
        wanted = e.level = e.negotiated = 0;
        e.received.reset();
        return kEncOk;
    }
    if (!e.received)
        return kEncBadState;
    const std::unique_ptr<OzmiOpaque> received = std::move(e.received);
    OzmiNdr block(received->length(), received->data());
    std::uint32_t count = 0;
    if (!block.getLong(count, true) || count > block.remaining() / 6)
        return kEncBadState;
    std::vector<std::unique_ptr<EncParams>> records;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<EncParams> record;
        bool known = false;
        if (const std::int32_t r = readRecord(block, channel, record, known))
            return r;
        if (known && record)
            records.push_back(std::move(record));
    }
    std::uint16_t tailLevel = 0;
    bool tailStrict = false;
    const std::uint32_t mark = block.offset();
    if (block.getShort(tailLevel, true) && block.getBool(tailStrict)) {
        if (tailStrict)
            e.strict = true;
    } else {
        block.setOffset(mark);
    }
    e.negotiated = std::max(offered, wanted);
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        EncMethod* m = (*it)->method();
        if (m->level() < wanted)
            continue;
        if (m->level() < offered)
            return kEncTooWeak;
        std::unique_ptr<EncParams> own;
        if (const std::int32_t r = m->makeOwnParams(channel, nullptr, own))
            return r;
        e.decrypt = std::move(*it);
        e.encrypt = std::move(own);
        wanted = e.level = m->level();
        return kEncOk;
    }
    return kEncNoMethod;
}

std::int32_t EncMngr::completeNegotiation(std::uint16_t& answered, EncChannel& channel)
{
    EncData& e = channel.enc;
    if (e.encrypt || e.decrypt || e.level == kEncLevelAny)
        return kEncBadState;
    const std::uint16_t level = e.level;
    if (level != 0) {
        if (!e.received || !e.hasOffers)
            return kEncBadState;
        const std::unique_ptr<OzmiOpaque> received = std::move(e.received);
        OzmiNdr block(received->length(), received->data());
        std::unique_ptr<EncParams> record;
        bool known = false;
        if (const std::int32_t r = readRecord(block, channel, record, known))
            return r;
        if (!known || !record)
            return kEncBadState;
        std::uint16_t tailLevel = 0;
        bool tailStrict = false;
        if (block.getShort(tailLevel, true) && block.getBool(tailStrict)) {
            e.negotiated = std::max(e.negotiated, tailLevel);
            if (tailStrict)
                e.strict = true;
        }
        if (level != record->method()->level())
            return kEncBadState;
        const std::uint16_t id = record->method()->id();
        auto offer = std::find_if(e.offers.begin(), e.offers.end(),
                                  [&](const std::unique_ptr<EncParams>& o) { return o->method()->id() == id; });
        if (offer == e.offers.end())
            return kEncNoMethod;
        std::unique_ptr<EncParams> taken = std::move(*offer);
        e.offers.clear();
        e.hasOffers = true;   // still the creating side while the own parameters are made
        std::unique_ptr<EncParams> own;
        const std::int32_t r = record->method()->makeOwnParams(channel, std::move(taken), own);
        e.hasOffers = false;
        if (r)
            return r;
        e.encrypt = std::move(own);
        e.decrypt = std::move(record);
        answered = level;
        return kEncOk;
    }
    if (answered == 0)
        return e.hasOffers ? kEncBadState : kEncOk;
    if (answered != kEncLevelAny)
        return kEncNoMethod;
    e.offers.clear();
    e.hasOffers = false;
    e.level = e.negotiated = 0;
    answered = 0;
    return kEncOk;
}

std::int32_t EncMngr::encrypt(const OzmiOpaque& data, EncChannel& channel, OzmiOpaque& out)
{
    if (data.length() == 0) {
        out = OzmiOpaque();
        return kEncOk;
    }
    if (!channel.enc.encrypt)
        return kEncNoMethod;
    return channel.enc.encrypt->method()->encrypt(*channel.enc.encrypt, data, out);
}

std::int32_t EncMngr::decrypt(const OzmiOpaque& data, EncChannel& channel, OzmiOpaque& out, bool& decrypted)
{
    decrypted = false;
    if (channel.enc.level == 0) {
        out = data;
        return kEncOk;
    }
    if (data.length() == 0) {
        out = OzmiOpaque();
        return kEncOk;
    }
    if (!channel.enc.decrypt)
        return kEncNoMethod;
    const std::int32_t r = channel.enc.decrypt->method()->decrypt(*channel.enc.decrypt, data, out);
    decrypted = r == kEncOk;
    return r == kEncOk ? kEncOk : kEncBadState;
}

std::int32_t EncMngr::encryptWithKey(const WdqkSecurityKey& material, const OzmiOpaque& data, OzmiOpaque& out,
                                     std::uint16_t methodId)
{
    EncMethod* m = method(methodId);
    if (!m)
        return kEncNoMethod;
    if (material.size() < m->keyLength())
        return kEncShortKey;
    const auto key = lastBytes(material, m->keyLength());
    WdqkRc2 cipher(true, key.data(), key.size());
    out = cipher.encrypt(data);
    return kEncOk;
}

std::int32_t EncMngr::decryptWithKey(const WdqkSecurityKey& material, const OzmiOpaque& data, OzmiOpaque& out,
                                     std::uint16_t methodId)
{
    EncMethod* m = method(methodId);
    if (!m)
        return kEncNoMethod;
    if (material.size() < m->keyLength())
        return kEncShortKey;
    const auto key = lastBytes(material, m->keyLength());
    WdqkRc2 cipher(false, key.data(), key.size());
    return cipher.decrypt(data, out) ? kEncOk : kEncBadState;
}

// --- logins ---

std::int32_t protectLogin(std::uint32_t serverValue, const OzmiRcString& secret, bool isToken,
                          const OzmiOpaque& serverPublicKey, ProtectedLogin& out)
{
    if (!renewRandomSeed())
        return kEncBadState;
    WdqkDiffieHellman dh;
    if (!dh.agree(serverPublicKey.data(), serverPublicKey.length()))
        return kEncBadState;
    OzmiNdr plain;
    plain.putLong(serverValue, true);
    plain.putString(secret);
    OzmiOpaque cipher;
    if (const std::int32_t r = EncMngr::instance().encryptWithKey(
            dh.secret(), OzmiOpaque(plain.offset(), plain.data(), true), cipher, 1))
        return r;
    OzmiNdr data;
    data.putShort(1, true);
    data.putLong(static_cast<std::uint32_t>(dh.publicKey().size()), true);
    data.putBytes(dh.publicKey().bytes().data(), static_cast<std::uint32_t>(dh.publicKey().size()));
    cipher.marshal(data);
    out.authData.assignCopy(data.offset(), data.data());
    out.authType = isToken ? 5 : 4;
    out.sessionKey = dh.secret();
    return kEncOk;
}

std::int32_t protectOldLogin(const OzmiRcString& password, std::int64_t now, ProtectedLogin& out)
{
    std::string t = std::to_string(now);
    std::reverse(t.begin(), t.end());   // the key: the last five digits, last first
    const OzmiRcString reversed(t.c_str());
    const auto key = idKey(reversed);
    WdqkRc2 cipher(true, key.data(), key.size());
    const OzmiOpaque encrypted = cipher.encrypt(OzmiOpaque(password.length(), password.c_str(), true));
    OzmiNdr data;
    data.putShort(0, true);
    data.putString(reversed);
    encrypted.marshal(data);
    out.authData.assignCopy(data.offset(), data.data());
    out.authType = 2;
    return kEncOk;
}

} // namespace prly
