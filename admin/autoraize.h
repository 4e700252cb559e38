#pragma once

#include "controls/windowref.h"
#include "data/password.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>

namespace Ui {
class TFRMAutoraize;
}
class QThread;

// The login window: a right login and password set `logout` until the
// administrator leaves (or the program ends), and the window says so. The password is checked off the user-interface thread; after each
// failed try OK waits longer (1, 2, 4 ... 30 s), and the window says how long.
class TFRMAutoraize : public QWidget
{
    Q_OBJECT

public:
    static constexpr int longestWaitSeconds = 30;

    explicit TFRMAutoraize(QWidget *parent = nullptr);
    ~TFRMAutoraize() override;

    void BitBtn1Click();

    // A check started by OK has not answered yet.
    bool isChecking() const { return m_check != nullptr; }
    // How long one second of the wait lasts (tests shorten it).
    static void setSecondLength(std::chrono::milliseconds length);
    // On leaving the administrator's mode: the password typed is gone, and
    // so is the window.
    void forget();

signals:
    void loggedIn();

private:
    void checked(Password::Verdict verdict, const QString &password);
    void startWait();
    void waitTick();
    void showWait();
    void showLoggedIn(bool shown);

    std::unique_ptr<Ui::TFRMAutoraize> ui;
    QThread *m_check = nullptr;
    QTimer m_wait;
    int m_failures = 0; // failed tries in this run
    int m_secondsLeft = 0;
    int m_designHeight = 0;
    int m_forgotten = 0; // times the administrator has left
};

extern WindowRef<TFRMAutoraize> FRMAutoraize;
