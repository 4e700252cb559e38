#pragma once

#include <QString>

// The administrator's password is stored as an Argon2id hash in libsodium's
// text form ("$argon2id$v=19$..."). A stored value not in that form is a
// plain password, as a delivered database may hold it.
namespace Password {

QString hash(const QString &password);
bool isHash(const QString &stored);
// Hash check, or a constant-time comparison for a plain stored value.
bool matches(const QString &stored, const QString &given);
// Compares two texts in time that does not depend on where they differ.
bool equalConstantTime(const QString &a, const QString &b);

} // namespace Password
