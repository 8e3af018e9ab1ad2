// Channel and login encryption: RC2 beside RFC 2268's vectors and
// pycryptodome's ARC2 in CBC, the group's prime and the key agreement beside
// Python's arithmetic, the negotiation of both sides, and the logins.

#include "messaging/toolkit/tests/support.h"
#include "messaging/toolkit/wdqkenc.h"

#include <cryptopp/rc2.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace prly;
using Bytes = std::vector<std::uint8_t>;

TEST(Rc2, TheCipherMeetsRfc2268)
{
    struct Vector { const char* key; int effective; const char* plain; const char* cipher; };
    // The effective key bits are set apart from the key's length: the one-byte key "88" still runs
    // with 64. The last two rows share key and plaintext and differ in 64 against 128 bits, which
    // alone changes the ciphertext.
    for (const Vector& v : {Vector{"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
                            Vector{"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
                            Vector{"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
                            Vector{"88", 64, "0000000000000000", "61a8a244adacccf0"},
                            Vector{"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
                            Vector{"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
                            Vector{"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"}}) {
        const Bytes key = test::unhex(v.key);
        // ProcessBlock works in place, so each vector gets a block of its own that turns from
        // plaintext into ciphertext.
        Bytes block = test::unhex(v.plain);
        CryptoPP::RC2::Encryption rc2(key.data(), key.size(), v.effective);
        rc2.ProcessBlock(block.data());
        EXPECT_EQ(test::hex(block), v.cipher) << v.key;
    }
}

TEST(Rc2, PaddingAndTheChainAsPycryptodomeSeesThem)
{
    const Bytes key = test::unhex("0123456789abcdef0f1e2d3c4b5a6978");
    WdqkRc2 encrypt(true, key.data(), key.size());
    // Empty input gives empty output, not a block of padding. It must not move the chain either,
    // because Python's run, compared below, starts with the first message.
    EXPECT_EQ(encrypt.encrypt(OzmiOpaque()).length(), 0u);
    const std::string messages[] = {"12345678", "hello", "hello", std::string(20, 'z')};
    std::string ours, plainHex;
    for (const std::string& m : messages) {
        const OzmiOpaque c = encrypt.encrypt(OzmiOpaque(std::uint32_t(m.size()), m.data()));
        // Padding adds 1 to 8 bytes, so a message of whole blocks grows by a full block: 8 bytes
        // become 16, 5 become 8, and 20 become 24.
        EXPECT_EQ(c.length(), m.size() / 8 * 8 + 8);
        ours += test::hex(c.data(), c.length()) + " ";
        plainHex += test::hex(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()) + " ";
    }
    // The same plaintext twice gives two ciphertexts: the chain runs on.
    std::istringstream parts(ours);
    std::string first, second, third;
    // The second and third ciphertexts are those of the two "hello" messages.
    parts >> first >> second >> third;
    EXPECT_NE(second, third);
    // The chain starts at the shared first value for every cipher.
    WdqkRc2 probe(true, key.data(), key.size());
    // Seven zeros and the pad byte 1 fill exactly one block. In CBC that block is combined with
    // the first chain value before encryption, so decrypting it raw and undoing the final 1
    // reveals the chain value.
    const OzmiOpaque zero = probe.encrypt(OzmiOpaque(7, "\0\0\0\0\0\0\0"));
    // Python works out the first chain value from the probe, then encrypts all the messages with a
    // single CBC object, so its chain also runs on from one message to the next. The comparison
    // therefore covers the padding and the chaining, whatever the first value is.
    const std::string script = test::python() +
                               " -c \"import sys; from Cryptodome.Cipher import ARC2; from Cryptodome.Util.Padding import pad;"
                               " k=bytes.fromhex(sys.argv[1]); c=ARC2.new(k, ARC2.MODE_ECB, effective_keylen=1024);"
                               " iv=bytes(a^b for a,b in zip(c.decrypt(bytes.fromhex(sys.argv[2])), b'\\x00'*7+b'\\x01'));"
                               " e=ARC2.new(k, ARC2.MODE_CBC, iv=iv, effective_keylen=1024);"
                               " print(' '.join(e.encrypt(pad(bytes.fromhex(m), 8)).hex() for m in sys.argv[3:]))\" " +
                               test::hex(key) + " " + test::hex(zero.data(), zero.length()) + " " + plainHex;
    const std::string theirs = test::output(script);
    // No output means the script could not run. The skip returns from the test, so the decryption
    // checks below are not reached either.
    if (theirs.empty())
        GTEST_SKIP() << "no pycryptodome";
    // Each ciphertext was followed by a space. The last one goes, as Python's join leaves none at
    // the end.
    ours.pop_back();
    EXPECT_EQ(ours, theirs);

    // Decryption: whole blocks only, and a pad of 1 to 8.
    WdqkRc2 decrypt(false, key.data(), key.size());
    OzmiOpaque plain;
    EXPECT_FALSE(decrypt.decrypt(OzmiOpaque(12, "123456789012"), plain));
    // The first chain value, from a block of seven zeros and its pad of 1.
    Bytes chain(8);
    {
        const OzmiOpaque probe = WdqkRc2(true, key.data(), key.size()).encrypt(OzmiOpaque(7, "\0\0\0\0\0\0\0"));
        CryptoPP::RC2::Decryption raw(key.data(), key.size(), 1024);
        // The block is copied out first because the raw decryption overwrites its buffer. What
        // remains is the chain value with the pad's 1 still in its last byte, which the next step
        // takes away.
        std::memcpy(chain.data(), probe.data(), 8);
        raw.ProcessBlock(chain.data());
        chain[7] ^= 1;
    }
    // 0 and 9 lie just outside the valid pads of 1 to 8.
    for (std::uint8_t last : {0, 9}) {
        // A block that decrypts to eight bytes of 0 or of 9: no valid pad.
        Bytes block(8, last);
        // Combining with the chain value before the raw encryption cancels what CBC decryption
        // does afterwards, so the cipher under test sees eight bytes of the chosen value.
        for (int i = 0; i < 8; ++i)
            block[i] ^= chain[i];
        CryptoPP::RC2::Encryption(key.data(), key.size(), 1024).ProcessBlock(block.data());
        // The forged block is made for the first chain value, so each case needs a cipher that has
        // not decrypted anything yet.
        WdqkRc2 fresh(false, key.data(), key.size());
        EXPECT_FALSE(fresh.decrypt(OzmiOpaque(8, block.data()), plain)) << int(last);
    }
}

// Gives the key's bytes with their leading zeros, so a 65-byte key is 130 digits, the width the
// Python script prints.
std::string bigHex(const WdqkSecurityKey& k) { return test::hex(k.bytes()); }

TEST(DiffieHellman, ASafePrimeAndAgreementAsPythonComputesIt)
{
    const std::string prime = WdqkDiffieHellman::primeText();
    // The text is 130 hex digits and one closing character, which the script cuts off before
    // reading the number.
    ASSERT_EQ(prime.size(), 131u);
    WdqkDiffieHellman ours;
    ASSERT_TRUE(ours.valid());
    // One byte more than the 64 of a 512-bit prime, so the key has a leading byte that the
    // script's 130-digit format matches.
    EXPECT_EQ(ours.publicKey().size(), 65u);
    // Python: the prime and its half are prime (Miller-Rabin, 40 bases), the
    // peer's key from its own secret, and the secret it agrees with ours.
    const std::string script =
        test::python() +
        " -c \"import sys, random\n"
        "p=int(sys.argv[1][:-1],16); A=int(sys.argv[2],16)\n"
        "def prime(n):\n"
        "  d=n-1; s=0\n"
        "  while d%2==0: d//=2; s+=1\n"
        "  r=random.Random(5)\n"
        "  for _ in range(40):\n"
        "    x=pow(r.randrange(2,n-2),d,n)\n"
        "    if x in (1,n-1): continue\n"
        "    for _ in range(s-1):\n"
        "      x=pow(x,2,n)\n"
        "      if x==n-1: break\n"
        "    else: return False\n"
        "  return True\n"
        "b=random.Random(7).getrandbits(500)\n"
        "print(prime(p), prime((p-1)//2), p.bit_length(), '%0130x' % pow(3,b,p), '%0130x' % pow(A,b,p))\" " +
        prime + " " + bigHex(ours.publicKey());
    std::istringstream out(test::output(script));
    // The words are read in the order the script prints them. The peer's key is 3 raised to its
    // secret, and the shared value is our public key raised to that same secret, both modulo the
    // prime.
    std::string isPrime, halfIsPrime, bits, peer, shared;
    out >> isPrime >> halfIsPrime >> bits >> peer >> shared;
    EXPECT_EQ(isPrime, "True");
    EXPECT_EQ(halfIsPrime, "True");
    EXPECT_EQ(bits, "512");
    const Bytes peerKey = test::unhex(peer);
    // The agreement has to come before secret() is read, since it is the peer's key that
    // determines the shared value.
    ASSERT_TRUE(ours.agree(peerKey.data(), peerKey.size()));
    EXPECT_EQ(bigHex(ours.secret()), shared);
    // Keys that make a secret anyone can guess are refused.
    for (const char* weak : {"00", "01"}) {
        // 0 and 1 raised to any positive power stay 0 and 1, so the secret would not depend on our
        // side at all.
        const Bytes w = test::unhex(weak);
        EXPECT_FALSE(ours.agree(w.data(), w.size())) << weak;
    }
}

// Both ends of a channel, negotiated over the wire form.
struct Negotiation {
    // The results of the three steps in their order, 0 for success. A step that was not reached
    // keeps its 0 as well, so look at prepared before answered, and at answered before completed.
    std::int32_t prepared = 0, answered = 0, completed = 0;
    EncChannel creator, acceptor;
    std::uint16_t wanted = 0;
};

// Runs both ends in one process: the creator offers, the acceptor answers, the creator completes.
// The first step that fails ends it, and its code is in the result.
Negotiation negotiate(std::uint16_t offered, std::uint16_t wanted)
{
    Negotiation n;
    n.creator.creatorId = n.acceptor.creatorId = OzmiRcString("@L 1a 2b");
    n.creator.acceptorId = n.acceptor.acceptorId = OzmiRcString("@L 3c 4d");
    n.creator.enc.level = offered;
    EncMngr& m = EncMngr::instance();
    if ((n.prepared = m.prepareOffer(n.creator)) != 0)
        return n;
    OzmiNdr offer;
    // The offer crosses as bytes and is read back from exactly the length written, so the acceptor
    // knows nothing of the creator's state but what the wire form carries. The answer returns in
    // the same way.
    n.creator.enc.marshal(offer);
    OzmiNdr offerRead(offer.offset(), offer.data());
    EXPECT_TRUE(n.acceptor.enc.unmarshal(offerRead));
    n.wanted = wanted;
    if ((n.answered = m.answerOffer(n.wanted, n.acceptor)) != 0)
        return n;
    OzmiNdr answer;
    n.acceptor.enc.marshal(answer);
    OzmiNdr answerRead(answer.offset(), answer.data());
    EXPECT_TRUE(n.creator.enc.unmarshal(answerRead));
    // The level the acceptor ended with is handed to the creator separately, beside the encryption
    // data it has just read.
    std::uint16_t answeredLevel = n.acceptor.enc.level;
    n.completed = m.completeNegotiation(answeredLevel, n.creator);
    return n;
}

TEST(ChannelEncryption, NegotiationChoosesTheStrongestAcceptedMethod)
{
    struct Case { std::uint16_t offered, wanted; std::int32_t prepared, answered; int method; };
    // A method of -1 means the row checks the result codes alone. An offer at 0x3000 fails in the
    // preparation. An offer at 0 with 0x1000 wanted fails in the answer. In the first three rows
    // method 1 is chosen, also when one end asks for 0x2000.
    for (const Case& c : {Case{0x2000, 0x1000, 0, 0, 1}, Case{0x1000, 0x1000, 0, 0, 1}, Case{0x1000, 0x2000, 0, 0, 1},
                          Case{0x3000, 0, kEncNoMethod, 0, -1}, Case{1, 1, 0, 0, -1}, Case{0, 0, 0, 0, -1},
                          Case{0, 0x1000, 0, kEncNoMethod, -1}}) {
        Negotiation n = negotiate(c.offered, c.wanted);
        EXPECT_EQ(n.prepared, c.prepared) << c.offered << "/" << c.wanted;
        // The acceptor never ran in this case, so there is no answer to compare.
        if (n.prepared)
            continue;
        EXPECT_EQ(n.answered, c.answered) << c.offered << "/" << c.wanted;
        if (c.method < 0 || n.answered)
            continue;
        ASSERT_EQ(n.completed, 0) << c.offered << "/" << c.wanted;
        ASSERT_NE(n.acceptor.enc.decrypt, nullptr);
        EXPECT_EQ(n.acceptor.enc.decrypt->method()->id(), c.method);
        EXPECT_EQ(n.creator.enc.encrypt->method()->id(), c.method);
        // Both ways: creator to acceptor and back, the chain running on.
        EncMngr& m = EncMngr::instance();
        // Both ends keep a running chain for each direction. A second round fails if one end
        // starts its chain afresh while the other carries on, which a single round would not show.
        for (int round = 0; round < 2; ++round) {
            OzmiOpaque sealed, opened;
            bool decrypted = false;
            ASSERT_EQ(m.encrypt(OzmiOpaque(5, "hello"), n.creator, sealed), 0);
            ASSERT_EQ(m.decrypt(sealed, n.acceptor, opened, decrypted), 0);
            EXPECT_TRUE(decrypted);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.data()), opened.length()), "hello");
            ASSERT_EQ(m.encrypt(OzmiOpaque(3, "ack"), n.acceptor, sealed), 0);
            ASSERT_EQ(m.decrypt(sealed, n.creator, opened, decrypted), 0);
            EXPECT_EQ(opened.length(), 3u);
        }
    }
    // Level 1 with both methods there lists both.
    EncChannel any;
    any.creatorId = OzmiRcString("@L 1 2");
    any.enc.level = 1;
    ASSERT_EQ(EncMngr::instance().prepareOffer(any), 0);
    EXPECT_EQ(any.enc.offers.size(), 2u);
    // A channel of level 0 passes data through, undecrypted.
    EncChannel plain;
    // The flag starts as true, so the false checked below must have been set by the call.
    OzmiOpaque out;
    bool decrypted = true;
    EXPECT_EQ(EncMngr::instance().decrypt(OzmiOpaque(2, "ab"), plain, out, decrypted), 0);
    EXPECT_FALSE(decrypted);
    EXPECT_EQ(out.length(), 2u);
    EXPECT_EQ(encryptionResultCode(3), 0x80000020u);
    EXPECT_EQ(encryptionResultCode(7), 0x8000001Du);
    // An id shorter than the key is padded, never read past.
    EncChannel shortId;
    shortId.creatorId = OzmiRcString("ab");
    shortId.enc.level = 0x1000;
    EXPECT_EQ(EncMngr::instance().prepareOffer(shortId), 0);
}

TEST(LoginEncryption, TheSecretReachesTheServerOnlyEncrypted)
{
    // The test plays the server with a key pair of its own and opens the login from what the
    // client sends, without looking at the client's private side.
    WdqkDiffieHellman server;
    const OzmiOpaque serverKey(std::uint32_t(server.publicKey().size()), server.publicKey().bytes().data());
    ProtectedLogin login;
    ASSERT_EQ(protectLogin(0xCAFE, OzmiRcString("s3cret"), false, serverKey, login), 0);
    EXPECT_EQ(login.authType, 4);
    // The server: [u16 1][own key][ciphertext], decrypted with its agreement.
    OzmiNdr r(login.authData.length(), login.authData.data());
    std::uint16_t version = 0;
    OzmiOpaque clientKey, sealed;
    ASSERT_TRUE(r.getShort(version));
    ASSERT_TRUE(clientKey.unmarshal(r));
    ASSERT_TRUE(sealed.unmarshal(r));
    EXPECT_EQ(version, 1);
    // The server's secret exists once it has taken the client's public key, so this must come
    // before the decryption.
    ASSERT_TRUE(server.agree(clientKey.data(), clientKey.length()));
    OzmiOpaque opened;
    ASSERT_EQ(EncMngr::instance().decryptWithKey(server.secret(), sealed, opened, 1), 0);
    // The plaintext is the number first and then the secret as a string. Both have to come back as
    // they were given.
    OzmiNdr plain(opened.length(), opened.data());
    std::uint32_t value = 0;
    OzmiRcString secret;
    ASSERT_TRUE(plain.getLong(value));
    ASSERT_TRUE(plain.getString(secret));
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_EQ(secret, "s3cret");
    // The session key is the agreed secret itself: both ends compute it, and it does not have to
    // be sent.
    EXPECT_EQ(test::hex(login.sessionKey.bytes()), test::hex(server.secret().bytes()));
    const std::string authText(reinterpret_cast<const char*>(login.authData.data()), login.authData.length());
    EXPECT_EQ(authText.find("s3cret"), std::string::npos);

    // Older servers: the last five digits of the time, last first, key the 40-bit method.
    ProtectedLogin old;
    // The time 1234567890 is sent as its digits reversed, "0987654321". The first five of these,
    // "09876", are the key: five bytes, or 40 bits.
    ASSERT_EQ(protectOldLogin(OzmiRcString("pw"), 1234567890, old), 0);
    EXPECT_EQ(old.authType, 2);
    OzmiNdr o(old.authData.length(), old.authData.data());
    OzmiRcString reversed;
    OzmiOpaque cipher;
    ASSERT_TRUE(o.getShort(version));
    ASSERT_TRUE(o.getString(reversed));
    ASSERT_TRUE(cipher.unmarshal(o));
    EXPECT_EQ(reversed, "0987654321");
    WdqkRc2 open(false, reinterpret_cast<const std::uint8_t*>("09876"), 5);
    ASSERT_TRUE(open.decrypt(cipher, opened));
    // Here the plaintext is the bare password, with no number before it and no string length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened.data()), opened.length()), "pw");
}

} // namespace
