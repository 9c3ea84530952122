/*
 * Turns a password into the 35-character stored text and checks a password against that text,
 * using libsodium's Argon2id. hash draws a fresh 12-byte salt, derive stretches password and salt
 * into 14 bytes, and both are base64-encoded and joined. verify splits the stored text back into
 * salt and hash, derives again with that salt and compares. The cost is one process-wide atomic
 * that derive reads at every call, and sodium is set up once, on first use.
 */
#include "accounts/PasswordHasher.h"

#include <QByteArray>

#include <sodium.h>

#include <array>
#include <atomic>

namespace {

// 12 salt bytes make 16 base64 characters, 14 hash bytes make 19: 35 in all, the column's width.
constexpr size_t SaltBytes = 12;
constexpr size_t HashBytes = 14;
constexpr size_t SaltChars = 16;
constexpr int Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// derive reads this at each call, so setCost applies to the next hash or verify on any thread. The
// stored text records no cost, so a hash made under Minimum does not match when verified under
// Interactive.
std::atomic<PasswordHasher::Cost> currentCost{PasswordHasher::Cost::Interactive};

bool ensureSodium()
{
    // A function-local static runs sodium_init only once, even with several threads. A result of 1
    // (already set up) counts as success as well.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool derive(const QString& password, const unsigned char* salt12, unsigned char* out14)
{
    // The library takes a longer salt and gives a longer output than the stored form keeps. The 12
    // salt bytes are padded with zeros, and only the first 14 derived bytes are copied out before
    // the full output is wiped.
    std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
    std::copy(salt12, salt12 + SaltBytes, salt.begin());
    std::array<unsigned char, crypto_pwhash_BYTES_MIN> full{};
    const QByteArray pw = password.toUtf8();
    const bool minimum = currentCost.load() == PasswordHasher::Cost::Minimum;
    const unsigned long long ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash(full.data(), full.size(), pw.constData(), size_t(pw.size()), salt.data(), ops, mem,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    std::copy(full.begin(), full.begin() + HashBytes, out14);
    sodium_memzero(full.data(), full.size());
    return true;
}

QString toBase64(const unsigned char* bytes, size_t n)
{
    std::array<char, 64> buf{};
    sodium_bin2base64(buf.data(), buf.size(), bytes, n, Variant);
    return QString::fromLatin1(buf.data());
}

bool fromBase64(const QString& text, unsigned char* out, size_t n)
{
    const QByteArray latin = text.toLatin1();
    size_t len = 0;
    // Decoding must give exactly n bytes. For the 16 salt characters that is 12; a text that
    // decodes to another length, or holds a character outside the URL-safe alphabet, fails.
    return sodium_base642bin(out, n, latin.constData(), size_t(latin.size()), nullptr, &len, nullptr, Variant) == 0 &&
           len == n;
}

}  // namespace

namespace PasswordHasher {

void setCost(Cost c)
{
    currentCost.store(c);
}

Cost cost()
{
    return currentCost.load();
}

QString hash(const QString& password)
{
    if (!ensureSodium())
        return {};
    std::array<unsigned char, SaltBytes> salt{};
    randombytes_buf(salt.data(), salt.size());
    std::array<unsigned char, HashBytes> h{};
    if (!derive(password, salt.data(), h.data()))
        return {};
    return toBase64(salt.data(), salt.size()) + toBase64(h.data(), h.size());
}

Verdict verify(const QString& password, const QString& stored)
{
    if (!ensureSodium())
        return Verdict::Failed;
    std::array<unsigned char, SaltBytes> salt{};
    std::array<unsigned char, HashBytes> expected{};
    // Any malformed text gives Mismatch; Failed is kept for a sodium setup or derivation that did
    // not run.
    if (stored.size() != StoredLength || !fromBase64(stored.left(SaltChars), salt.data(), salt.size()) ||
        !fromBase64(stored.mid(SaltChars), expected.data(), expected.size()))
        return Verdict::Mismatch;
    std::array<unsigned char, HashBytes> actual{};
    if (!derive(password, salt.data(), actual.data()))
        return Verdict::Failed;
    return sodium_memcmp(actual.data(), expected.data(), HashBytes) == 0 ? Verdict::Match : Verdict::Mismatch;
}

QString randomPassword(int length)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    ensureSodium();
    QString out;
    // randombytes_uniform(62) picks evenly among the 62 letters and digits and never reaches the
    // array's closing NUL. A length of zero or less gives an empty text.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(Alphabet[randombytes_uniform(62)]);
    return out;
}

}  // namespace PasswordHasher
