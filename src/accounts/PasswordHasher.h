#pragma once

#include <QString>

// The stored form of a password: Argon2id over a random salt, salt and hash in one text of 35 characters.
namespace PasswordHasher {

inline constexpr int StoredLength = 35;

// The derivation cost. Production uses Interactive; tests may choose Minimum so that creating many books is
// quick. Hashing and verifying in one process must use the same cost.
enum class Cost { Interactive, Minimum };
void setCost(Cost cost);
Cost cost();

// Empty when the derivation failed.
QString hash(const QString& password);

// Failed: the derivation itself did not run (no memory, no sodium), which says nothing about the password.
enum class Verdict { Match, Mismatch, Failed };
// Derives with the stored form's salt and compares in constant time. A malformed stored text never matches.
Verdict verify(const QString& password, const QString& stored);

// Letters and digits from a cryptographic random source.
QString randomPassword(int length);

}  // namespace PasswordHasher
