#pragma once

// A speech synthesizer for the suites: it says nothing, keeps what it was
// asked, and ends a sentence when the test says so.
#include "controls/speaker.h"

#include <QStringList>

class StandInSpeaker : public Speaker
{
public:
    // `unavailable`: why it cannot speak, as a missing synthesizer says.
    explicit StandInSpeaker(const QString &unavailable = {})
        : m_unavailable(unavailable)
    {
    }

    // The texts handed to it, in order.
    QStringList said;
    // Every call, "say", "pause", "resume", "stop" or "rate <r>".
    QStringList calls;

    // The sentence being said is said to its end.
    void finish()
    {
        if (m_state == State::Speaking)
            change(State::Ready);
    }

    QString unavailable() override { return m_unavailable; }

    void say(const QString &text) override
    {
        said.append(text);
        calls.append(QStringLiteral("say"));
        change(State::Speaking);
    }

    void pause() override
    {
        calls.append(QStringLiteral("pause"));
        if (m_state == State::Speaking)
            change(State::Paused);
    }

    void resume() override
    {
        calls.append(QStringLiteral("resume"));
        if (m_state == State::Paused)
            change(State::Speaking);
    }

    void stop() override
    {
        calls.append(QStringLiteral("stop"));
        change(State::Ready);
    }

    void setRate(double rate) override { calls.append(QStringLiteral("rate %1").arg(rate)); }

    State state() override { return m_state; }

private:
    void change(State state)
    {
        if (state == m_state)
            return;
        m_state = state;
        if (stateChanged)
            stateChanged(state);
    }

    QString m_unavailable;
    State m_state = State::Ready;
};
