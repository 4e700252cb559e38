/*
 * Hashes, checks and generates passwords with libsodium. A stored value is either an Argon2 text
 * or a plain password, told apart by prefix alone; verify() routes the first through a format and
 * cost check to libsodium and compares the second directly. Functions that call libsodium run
 * initSodium() first.
 */
#include "data/password.h"

#include "data/errors.h"

#include <QRegularExpression>
#include <sodium.h>

namespace {

void initSodium()
{
    // sodium_init() gives 0 the first time and 1 when already done, so only a negative result is
    // failure. The result is kept: after a failure each later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

// Base64 without padding, as the hash's text form writes salt and digest,
// of at least `minimum` bytes.
bool decodes(const QString &text, qsizetype minimum)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() >= minimum;
}

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<digest>", with a cost
// within the program's limits and Argon2's own minimums.
bool readable(const QString &stored)
{
    // Ten digits at most keep each number, and 8 * lanes below, well inside 64 bits.
    const QRegularExpression form(
        QStringLiteral("^\\$argon2(?:id|i)\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,10})\\$([A-Za-z0-9+/]+)\\$([A-Za-z0-9+/]+)$"));
    const QRegularExpressionMatch match = form.match(stored);
    if (!match.hasMatch())
        return false;
    const qulonglong memory = match.captured(1).toULongLong();
    const qulonglong passes = match.captured(2).toULongLong();
    const qulonglong lanes = match.captured(3).toULongLong();
    // Argon2 needs 8 KiB per lane: p=4 requires m of at least 32. This also bounds the lanes
    // through maxMemoryKiB.
    return memory <= Password::maxMemoryKiB && passes >= 1 && passes <= Password::maxPasses && lanes >= 1 && memory >= 8 * lanes &&
        decodes(match.captured(4), 8) && decodes(match.captured(5), 4);
}

} // namespace

namespace Password {

QString hash(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The text written carries its own random salt and cost, so hashing one password twice gives
    // different texts; compare through verify(), not by equality.
    if (crypto_pwhash_str(out, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("Недостаточно памяти для вычисления хеша пароля"));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    // A truncated hash still counts as one, so verify() reports it Damaged instead of comparing it
    // as a plain password.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool equalConstantTime(const QString &a, const QString &b)
{
    initSodium();
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Compare equal lengths only; the length itself is no secret worth hiding.
    if (x.size() != y.size())
        return false;
    return x.isEmpty() || sodium_memcmp(x.constData(), y.constData(), x.size()) == 0;
}

Verdict verify(const QString &stored, const QString &given)
{
    if (!isHash(stored))
        return equalConstantTime(stored, given) ? Verdict::Match : Verdict::Mismatch;
    // Checked before hashing, because the stored text itself dictates how much memory and time the
    // verification takes.
    if (!readable(stored))
        return Verdict::Damaged;
    initSodium();
    const QByteArray hashText = stored.toLatin1();
    const QByteArray utf8 = given.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), utf8.size()) == 0 ? Verdict::Match : Verdict::Mismatch;
}

bool matches(const QString &stored, const QString &given)
{
    return verify(stored, given) == Verdict::Match;
}

QString generate(int length)
{
    initSodium();
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // sizeof counts the closing zero, hence the minus one: 56 characters, indices 0 to 55, drawn
    // without modulo bias. Look-alikes such as l, I, O, 0 and 1 are absent. A length of zero or
    // less gives an empty string.
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return password;
}

} // namespace Password
