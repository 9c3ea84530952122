#pragma once

#include <QString>

// The stored form of a password: Argon2id over a random salt, salt and hash in one text of 35 characters.
namespace PasswordHasher {

inline constexpr int StoredLength = 35;

QString hash(const QString& password);
// Derives with the stored form's salt and compares in constant time. Any malformed stored text fails.
bool verify(const QString& password, const QString& stored);

// Letters and digits from a cryptographic random source.
QString randomPassword(int length);

}  // namespace PasswordHasher
