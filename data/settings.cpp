#include "data/settings.h"

#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/password.h"

namespace {

const QString keyField = QStringLiteral("title");
const QString valueField = QStringLiteral("value");

} // namespace

QString readSetting(const QString &key)
{
    Dataset *setup = DMDB->ADOQSetup;
    if (!setup->locate(keyField, key))
        return {};
    return setup->fieldByName(valueField).asString();
}

void writeSetting(const QString &key, const QString &value)
{
    Dataset *setup = DMDB->ADOQSetup;
    if (!setup->locate(keyField, key))
        throw DatabaseError(setup->name(), QStringLiteral("В таблице настроек нет строки «%1»; значение не сохранено").arg(key));
    setup->edit();
    setup->fieldByName(valueField).setAsString(value);
    try {
        setup->post();
    } catch (const Error &) {
        // The value is still in the window that asked; a row left started
        // would make every later read of a setting retry the failed write.
        setup->cancel();
        throw;
    }
}

void writePassword(const QString &password)
{
    writeSetting(FM_PASS, Password::hash(password));
}

bool checkAdministrator(const QString &login, const QString &password)
{
    const QString storedLogin = readSetting(FM_LOGIN);
    const QString storedPassword = readSetting(FM_PASS);
    // Without a password row there is no password to match: no one gets in
    // (an empty text read for it would let an empty password pass).
    if (!DMDB->ADOQSetup->locate(keyField, FM_PASS))
        return false;
    const bool loginMatches = Password::equalConstantTime(storedLogin, login);
    const bool passwordMatches = Password::matches(storedPassword, password);
    return loginMatches && passwordMatches;
}

void hashPlainPassword(const QString &password)
{
    if (Password::isHash(readSetting(FM_PASS)))
        return;
    try {
        writePassword(password);
    } catch (const Error &) {
        // Left as it was; the next successful login tries again.
    }
}
