/*
 * Reads a page aloud sentence by sentence, marking each one in the pane as it is spoken. start()
 * asks the pane for the sentences, read() takes them in, and sayNext() speaks one; the speaker's
 * Ready then comes back through spoken(), which calls sayNext() again until the list runs out.
 * Answers from the pane arrive through callbacks, so m_reading tells those of the current reading
 * from late ones.
 */
#include "controls/readaloud.h"

#include "controls/browserpane.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "controls/speaker.h"
#include "data/errors.h"

namespace {

ReadAloud::SpeakerFactory &speakerFactory()
{
    static ReadAloud::SpeakerFactory factory;
    return factory;
}

} // namespace

void ReadAloud::setSpeakerFactory(SpeakerFactory factory)
{
    speakerFactory() = std::move(factory);
}

ReadAloud::ReadAloud(BrowserPane *pane, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
{
    connect(pane, &BrowserPane::pageLeft, this, &ReadAloud::stop);
}

ReadAloud::~ReadAloud()
{
    // The callback is cleared first, so that stopping the speaker cannot call back into an object
    // being destroyed.
    if (m_speaker) {
        m_speaker->stateChanged = nullptr;
        m_speaker->stop();
    }
}

void ReadAloud::toggle()
{
    switch (m_state) {
    case State::Stopped:
        start();
        break;
    case State::Reading:
        pause();
        break;
    case State::Paused:
        resume();
        break;
    }
}

void ReadAloud::start()
{
    if (!m_pane)
        return;
    stop();
    // Made again while it cannot speak: the reader may have installed or
    // started the speech service since.
    if (!m_speaker || !m_speaker->unavailable().isEmpty()) {
        m_speaker.reset();
        std::unique_ptr<Speaker> made = speakerFactory() ? speakerFactory()() : m_pane->makeSpeaker();
        // An unavailable speaker is never stored, so m_speaker stays null and the next start tries
        // again.
        if (const QString why = made->unavailable(); !why.isEmpty()) {
            MessageDlg::information(why);
            return;
        }
        m_speaker = std::move(made);
        m_speaker->stateChanged = [this](Speaker::State state) { spoken(int(state)); };
    }
    m_speaker->setRate(m_rate);
    // stop() raises the number too: if reading 1 is stopped the count becomes 2 and the next start
    // takes 3, so a callback still holding 1 is ignored.
    const int reading = ++m_reading;
    setState(State::Reading);
    m_pane->readSentences([this, reading](const QStringList &sentences) {
        if (reading == m_reading && m_state != State::Stopped)
            guarded([&] { read(sentences); });
    });
}

void ReadAloud::read(const QStringList &sentences)
{
    m_sentences = sentences;
    m_next = 0;
    if (m_sentences.isEmpty()) {
        stop();
        MessageDlg::information(QStringLiteral("На странице нет текста, который можно прочитать вслух."));
        return;
    }
    // If paused while the sentences were being fetched, they are kept and resume() begins with the
    // first.
    if (m_state == State::Reading)
        sayNext();
}

void ReadAloud::sayNext()
{
    if (m_next >= m_sentences.size()) {
        stop();
        return;
    }
    const int index = m_next++;
    const int reading = m_reading;
    m_pane->markSentence(index, [this, reading](bool marked) {
        // The page was left before the pane said so: a reload, say.
        if (!marked && reading == m_reading)
            stop();
    });
    // Set before say(), so that a Ready reported from inside it already counts as the end of this
    // sentence.
    m_saying = true;
    m_speaker->say(m_sentences.at(index));
}

// The synthesizer's state: a sentence said goes on to the next.
void ReadAloud::spoken(int value)
{
    const auto state = Speaker::State(value);
    if (state == Speaker::State::Error && m_state != State::Stopped) {
        stop();
        guarded([] { throw Error(QStringLiteral("Чтение вслух прервано: синтезатор речи сообщил об ошибке.")); });
        return;
    }
    // A Ready with no sentence under way, such as one that follows stop(), must not start another.
    if (state != Speaker::State::Ready || !m_saying)
        return;
    m_saying = false;
    if (m_state == State::Reading)
        guarded([this] { sayNext(); });
}

void ReadAloud::pause()
{
    if (m_state != State::Reading)
        return;
    setState(State::Paused);
    if (m_saying)
        m_speaker->pause();
}

void ReadAloud::resume()
{
    if (m_state != State::Paused)
        return;
    setState(State::Reading);
    // A sentence that ended during the pause has cleared m_saying, so the next one is begun
    // instead. With no sentences yet, read() goes on when they arrive.
    if (m_saying)
        m_speaker->resume();
    else if (!m_sentences.isEmpty())
        sayNext();
}

void ReadAloud::stop()
{
    if (m_state == State::Stopped)
        return;
    ++m_reading;
    // Cleared, and the state set, before the speaker is stopped: whatever it reports meanwhile is
    // then ignored by spoken().
    m_saying = false;
    m_sentences.clear();
    setState(State::Stopped);
    if (m_speaker)
        m_speaker->stop();
    if (m_pane)
        m_pane->markSentence(-1, [](bool) {});
}

void ReadAloud::setRate(double rate)
{
    m_rate = rate;
    if (m_speaker)
        m_speaker->setRate(rate);
}

void ReadAloud::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}
