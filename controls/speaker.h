#pragma once

#include <QString>
#include <functional>

// A speech synthesizer as reading aloud uses it: one text at a time, told
// back when it is said. The program's is Qt's TextToSpeech, made by the web
// library (WebEngine::makeSpeaker), so that no speech plugin loads before a
// page is first read aloud. A plain interface: the web library knows nothing
// of the program's own classes.
class Speaker
{
public:
    enum class State { Ready, Speaking, Paused, Error };

    virtual ~Speaker() = default;
    // Why nothing can be said (no synthesizer installed, the speech service
    // not answering), as the reader is told; empty when it can speak.
    virtual QString unavailable() = 0;
    virtual void say(const QString &text) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    // From -1 (slowest) through 0 (the voice's own) to 1 (fastest).
    virtual void setRate(double rate) = 0;
    virtual State state() = 0;

    // Told every change of state: a text said to its end comes back to Ready.
    std::function<void(State state)> stateChanged;
};
