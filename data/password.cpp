#include "data/password.h"

#include "data/errors.h"

#include <sodium.h>

namespace {

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

} // namespace

namespace Password {

QString hash(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("Недостаточно памяти для вычисления хеша пароля"));
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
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

bool matches(const QString &stored, const QString &given)
{
    if (!isHash(stored))
        return equalConstantTime(stored, given);
    initSodium();
    const QByteArray hashText = stored.toLatin1();
    const QByteArray utf8 = given.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), utf8.size()) == 0;
}

} // namespace Password
