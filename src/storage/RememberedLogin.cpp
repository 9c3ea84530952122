/*
 * Stores the last login's book name and token in login.ini and handles login tokens with
 * libsodium. A token is 32 random bytes written as URL-safe base64 without padding. Only the hex
 * of their BLAKE2b hash goes into the book's sorali_set row. issue creates and stores a token,
 * matches hashes a presented token and compares it with the stored hex, and forget deletes the
 * row. The secret bytes are wiped with sodium_memzero once they have been used.
 */
#include "storage/RememberedLogin.h"

#include "storage/Database.h"
#include "storage/IniFile.h"

#include <QByteArray>

#include <sodium.h>

#include <array>

namespace {
const QString Section = QStringLiteral("账本账户");
const QString NameKey = QStringLiteral("账本");
const QString TokenKey = QStringLiteral("令牌");
QString pathIn(const QString& dataDir)
{
    return dataDir + QLatin1Char('/') + QLatin1String(RememberedLogin::FileName);
}

constexpr size_t TokenBytes = 32;
constexpr size_t HashBytes = crypto_generichash_BYTES;  // BLAKE2b-256
constexpr int Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
using Secret = std::array<unsigned char, TokenBytes>;
using Digest = std::array<unsigned char, HashBytes>;

bool decodeToken(const QString& token, Secret& out)
{
    // The length macro counts the terminating NUL, hence the minus one: 32 bytes encode to exactly
    // 43 characters.
    if (token.size() != qsizetype(sodium_base64_ENCODED_LEN(TokenBytes, Variant) - 1))
        return false;
    const QByteArray latin = token.toLatin1();
    size_t len = 0;
    // No characters are ignored, and exactly 32 bytes must come out, so any stray or extra
    // character fails.
    return sodium_base642bin(out.data(), out.size(), latin.constData(), size_t(latin.size()), nullptr, &len, nullptr,
                             Variant) == 0 &&
           len == TokenBytes;
}

Digest digestOf(const Secret& secret)
{
    Digest d{};
    crypto_generichash(d.data(), d.size(), secret.data(), secret.size(), nullptr, 0);
    return d;
}

}  // namespace

RememberedLogin RememberedLogin::read(const QString& dataDir)
{
    const IniFile ini = IniFile::load(pathIn(dataDir));
    return {ini.value(Section, NameKey), ini.value(Section, TokenKey)};
}

bool RememberedLogin::write(const QString& dataDir, const RememberedLogin& login, QString* error)
{
    IniFile ini = IniFile::load(pathIn(dataDir));
    ini.setValue(Section, NameKey, login.name);
    // Removing the key for an empty token makes a later read give an empty token, meaning no
    // password is remembered.
    if (login.token.isEmpty())
        ini.remove(Section, TokenKey);
    else
        ini.setValue(Section, TokenKey, login.token);
    // Keys an earlier release may have left with a password in them are dropped.
    ini.remove(Section, QStringLiteral("密码"));
    return ini.save(pathIn(dataDir), error);
}

namespace LoginToken {

bool isWellFormed(const QString& token)
{
    Secret secret{};
    // sodium_init must succeed before any other libsodium call. The decoded bytes are wiped even
    // though only the yes or no result is kept.
    const bool ok = sodium_init() >= 0 && decodeToken(token, secret);
    sodium_memzero(secret.data(), secret.size());
    return ok;
}

bool matches(const QString& token, const QString& storedHash)
{
    if (sodium_init() < 0)
        return false;
    Secret secret{};
    Digest stored{};
    const QByteArray hex = storedHash.toLatin1();
    size_t len = 0;
    // The stored hash must be exactly 64 hex characters before it is decoded, so a shorter or
    // padded value never matches.
    if (!decodeToken(token, secret) || storedHash.size() != qsizetype(2 * HashBytes) ||
        sodium_hex2bin(stored.data(), stored.size(), hex.constData(), size_t(hex.size()), nullptr, &len, nullptr) !=
            0 ||
        len != HashBytes)
        return false;
    const Digest presented = digestOf(secret);
    sodium_memzero(secret.data(), secret.size());
    // sodium_memcmp takes the same time wherever the digests first differ.
    return sodium_memcmp(presented.data(), stored.data(), HashBytes) == 0;
}

QString issue(Database& db, qint64 bookId)
{
    if (sodium_init() < 0)
        return {};
    Secret secret{};
    randombytes_buf(secret.data(), secret.size());
    // Both buffers include room for the terminating NUL that sodium_bin2base64 and sodium_bin2hex
    // write.
    std::array<char, sodium_base64_ENCODED_LEN(TokenBytes, Variant)> text{};
    sodium_bin2base64(text.data(), text.size(), secret.data(), secret.size(), Variant);
    const Digest digest = digestOf(secret);
    sodium_memzero(secret.data(), secret.size());
    std::array<char, 2 * HashBytes + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());

    const QString hash = QString::fromLatin1(hex.data());
    const Outcome stored = db.transaction([&] {
        // forget and the insert run in one transaction, so issue leaves a single token row for the
        // book.
        return forget(db, bookId) &&
               db.execute(QStringLiteral("INSERT INTO sorali_set (userid, name, nl) VALUES (?, ?, ?)"),
                          {bookId, RowName, hash})
                   .ok;
    });
    // The plain token leaves this function only after its hash has been committed; otherwise the
    // empty result fails isWellFormed.
    return stored ? QString::fromLatin1(text.data()) : QString();
}

bool forget(Database& db, qint64 bookId)
{
    return db.execute(QStringLiteral("DELETE FROM sorali_set WHERE userid = ? AND name = ?"), {bookId, RowName}).ok;
}

}  // namespace LoginToken
