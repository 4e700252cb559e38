#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class BrowserPane;
class Speaker;

// Reads the page a pane shows aloud, sentence by sentence, the sentence
// being read marked in the page and scrolled into view: from the selection,
// or from the page's start. Another page stops it. The synthesizer is made
// on the first start, so that none loads before.
class ReadAloud : public QObject
{
    Q_OBJECT

public:
    enum class State { Stopped, Reading, Paused };

    explicit ReadAloud(BrowserPane *pane, QObject *parent = nullptr);
    ~ReadAloud() override;

    State state() const { return m_state; }
    // Starts reading, pauses it, or goes on: the button's one action.
    void toggle();
    void start();
    void pause();
    void resume();
    void stop();
    // From -1 (slowest) through 0 to 1 (fastest), from the next sentence
    // on.
    void setRate(double rate);
    double rate() const { return m_rate; }

    // Test seam: the synthesizer every reading makes from now on; an empty
    // factory brings the system's back.
    using SpeakerFactory = std::function<std::unique_ptr<Speaker>()>;
    static void setSpeakerFactory(SpeakerFactory factory);

signals:
    void stateChanged(ReadAloud::State state);

private:
    void read(const QStringList &sentences);
    void sayNext();
    void spoken(int state);
    void setState(State state);

    QPointer<BrowserPane> m_pane;
    std::unique_ptr<Speaker> m_speaker;
    QStringList m_sentences;
    int m_next = 0;
    // A sentence handed to the synthesizer and not yet said.
    bool m_saying = false;
    // Counts readings, so that what a page answers late for one stopped is
    // dropped.
    int m_reading = 0;
    double m_rate = 0;
    State m_state = State::Stopped;
};
