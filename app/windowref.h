#pragma once

// The global reference to one of the windows that start hidden. The window
// is built the first time the program uses the reference and is then the one
// instance for the rest of the run, so start-up builds only what its first
// paint shows.
template <typename T>
class WindowRef
{
public:
    T *get()
    {
        if (!m_window)
            m_window = new T;
        return m_window;
    }
    operator T *() { return get(); }
    T *operator->() { return get(); }
    bool isBuilt() const { return m_window != nullptr; }
    void release()
    {
        delete m_window;
        m_window = nullptr;
    }

private:
    T *m_window = nullptr;
};
