/*
 * Reads text aloud through QTextToSpeech and translates its states into Speaker's. The constructor
 * settles whether speech is available: if not, it leaves a message for the reader, which
 * unavailable() returns, and an empty message means a synthesizer was found. Without a speech
 * object the commands do nothing and the state is Error.
 */
#include "web/qtspeaker.h"

#include "controls/speaker.h"

#include <QLocale>
#include <QTextToSpeech>
#include <memory>

namespace {

Speaker::State stateOf(QTextToSpeech::State state)
{
    switch (state) {
    case QTextToSpeech::Ready:
        return Speaker::State::Ready;
    case QTextToSpeech::Speaking:
        return Speaker::State::Speaking;
    case QTextToSpeech::Paused:
        return Speaker::State::Paused;
    case QTextToSpeech::Error:
        break;
    }
    // Reached for Error and for any state without a case above.
    return Speaker::State::Error;
}

class QtSpeaker : public Speaker
{
public:
    QtSpeaker()
    {
        if (QTextToSpeech::availableEngines().isEmpty()) {
            m_unavailable = QStringLiteral("Чтение вслух недоступно: не установлен синтезатор речи. Установите пакеты "
                                           "qt6-speech-speechd-plugin, speech-dispatcher и speech-dispatcher-espeak-ng.");
            return;
        }
        m_speech = std::make_unique<QTextToSpeech>();
        if (m_speech->state() == QTextToSpeech::Error) {
            m_unavailable = QStringLiteral("Чтение вслух недоступно: служба речи speech-dispatcher не отвечает (%1). "
                                           "Проверьте, что пакеты speech-dispatcher и speech-dispatcher-espeak-ng установлены.")
                                .arg(m_speech->errorString());
            return;
        }
        // Russian, when the synthesizer has it; else its own language.
        const QList<QLocale> locales = m_speech->availableLocales();
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        if (locales.contains(russian)) {
            m_speech->setLocale(russian);
        } else {
            // contains() wants Russian as spoken in Russia exactly; a voice listed for another
            // territory, such as ru_BY, is found only here, by its language.
            for (const QLocale &locale : locales) {
                if (locale.language() == QLocale::Russian) {
                    m_speech->setLocale(locale);
                    break;
                }
            }
        }
        QObject::connect(m_speech.get(), &QTextToSpeech::stateChanged, m_speech.get(), [this](QTextToSpeech::State state) {
            // Looked at on each change, so the callback may be set after construction or left
            // empty.
            if (stateChanged)
                stateChanged(stateOf(state));
        });
    }

    ~QtSpeaker() override
    {
        if (m_speech) {
            // stop() can still signal a change of state, which would call back into the owner
            // while this object is being destroyed.
            QObject::disconnect(m_speech.get(), nullptr, nullptr, nullptr);
            m_speech->stop();
        }
    }

    QString unavailable() override { return m_unavailable; }

    void say(const QString &text) override
    {
        if (m_speech)
            m_speech->say(text);
    }

    void pause() override
    {
        if (m_speech)
            m_speech->pause();
    }

    void resume() override
    {
        if (m_speech)
            m_speech->resume();
    }

    void stop() override
    {
        if (m_speech)
            m_speech->stop();
    }

    void setRate(double rate) override
    {
        if (m_speech)
            m_speech->setRate(rate);
    }

    State state() override { return m_speech ? stateOf(m_speech->state()) : State::Error; }

private:
    std::unique_ptr<QTextToSpeech> m_speech;
    QString m_unavailable;
};

} // namespace

// The caller owns the new speaker; nothing here keeps or deletes it.
Speaker *makeQtSpeaker()
{
    return new QtSpeaker;
}
