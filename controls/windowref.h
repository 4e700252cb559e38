#pragma once

#include <functional>

// The global reference to one of the windows that start hidden. The window
// is built the first time the program uses the reference and is then the one
// instance for the rest of the run, so start-up builds only what its first
// paint shows.
template <typename T> class WindowRef
{
public:
    T *get()
    {
        if (!m_window) {
            m_window = new T;
            if (m_onBuilt)
                m_onBuilt(m_window);
        }
        return m_window;
    }
    operator T *() { return get(); }
    T *operator->() { return get(); }
    // Runs `onBuilt` on the window each time it is built: how the program
    // connects to the signals of a window that does not exist yet.
    void setOnBuilt(std::function<void(T *)> onBuilt) { m_onBuilt = std::move(onBuilt); }
    bool isBuilt() const { return m_window != nullptr; }
    void release()
    {
        delete m_window;
        m_window = nullptr;
    }

private:
    T *m_window = nullptr;
    std::function<void(T *)> m_onBuilt;
};
