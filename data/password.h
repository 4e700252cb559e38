#pragma once

#include <QString>

// The administrator's password is stored as an Argon2id hash in libsodium's
// text form ("$argon2id$v=19$..."). A stored value not in that form is a
// plain password, as a delivered database may hold it.
namespace Password {

// The most a stored hash may ask for: more than this program makes itself,
// little enough that a check never holds the program up for long.
constexpr qulonglong maxMemoryKiB = 256 * 1024;
constexpr qulonglong maxPasses = 4;

enum class Verdict { Match, Mismatch, Damaged };

QString hash(const QString &password);
bool isHash(const QString &stored);
// Hash check, or a constant-time comparison for a plain stored value. A
// stored value that looks like a hash but cannot be read, or asks for more
// than the limits above, is Damaged and is never run. Safe on any thread.
Verdict verify(const QString &stored, const QString &given);
bool matches(const QString &stored, const QString &given);
// Compares two texts in time that does not depend on where they differ.
bool equalConstantTime(const QString &a, const QString &b);
// A new random password of `length` letters and digits, none of those
// easily taken for another (0/O, 1/l/I), for a course made without one.
QString generate(int length = 12);

} // namespace Password
