#include "data/settings.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/errors.h"

namespace {

const QString keyField = QStringLiteral("title");
const QString valueField = QStringLiteral("value");

} // namespace

QString readSetting(TDMDB &course, const QString &key)
{
    Dataset *setup = course.ADOQSetup;
    if (!setup->locate(keyField, key))
        return {};
    return setup->fieldByName(valueField).asString();
}

bool hasSetting(TDMDB &course, const QString &key)
{
    return course.ADOQSetup->locate(keyField, key);
}

void writeSetting(TDMDB &course, const QString &key, const QString &value)
{
    Dataset *setup = course.ADOQSetup;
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

void writePassword(TDMDB &course, const QString &password)
{
    writeSetting(course, FM_PASS, Password::hash(password));
}

void writeSettings(TDMDB &course, const SettingValues &values, const QString &password)
{
    try {
        SettingValues all = values;
        if (!password.isEmpty())
            all.append({FM_PASS, Password::hash(password)});
        Dataset *setup = course.ADOQSetup;
        course.ADOConnection1->requireWritable(setup->name());
        for (const auto &[key, value] : std::as_const(all)) {
            if (!setup->locate(keyField, key))
                throw Error(QStringLiteral("в таблице настроек нет строки «%1»").arg(key));
        }
        setup->postTogether([&] {
            for (const auto &[key, value] : std::as_const(all))
                writeSetting(course, key, value);
        });
    } catch (const Error &error) {
        throw Error(QStringLiteral("Настройки не сохранены: ") + error.message());
    }
}

Credentials readCredentials(TDMDB &course)
{
    Credentials stored;
    stored.login = readSetting(course, FM_LOGIN);
    stored.password = readSetting(course, FM_PASS);
    stored.hasPassword = course.ADOQSetup->locate(keyField, FM_PASS);
    return stored;
}

Password::Verdict checkCredentials(const Credentials &stored, const QString &login, const QString &password)
{
    // Without a password row there is no password to match: no one gets in
    // (an empty text read for it would let an empty password pass).
    if (!stored.hasPassword)
        return Password::Verdict::Mismatch;
    const bool loginMatches = Password::equalConstantTime(stored.login, login);
    const Password::Verdict verdict = Password::verify(stored.password, password);
    if (verdict == Password::Verdict::Match && !loginMatches)
        return Password::Verdict::Mismatch;
    return verdict;
}

bool checkAdministrator(TDMDB &course, const QString &login, const QString &password)
{
    return checkCredentials(readCredentials(course), login, password) == Password::Verdict::Match;
}

void hashPlainPassword(TDMDB &course, const QString &password)
{
    if (Password::isHash(readSetting(course, FM_PASS)))
        return;
    try {
        writePassword(course, password);
    } catch (const Error &) {
        // Left as it was; the next successful login tries again.
    }
}
