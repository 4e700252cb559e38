/*
 * Checks a typed login and password against the stored credentials on a worker thread and sets
 * `logout` on a match. OK copies the input and starts the thread; its finished signal brings the
 * answer back to `checked`, which either logs in or starts a countdown driven by a timer. OK
 * starts nothing while `m_check` is set or `m_secondsLeft` is above zero. `m_forgotten` lets an
 * answer that arrives after the administrator has left be recognised and dropped.
 */
#include "admin/autoraize.h"

#include "admin/flags.h"
#include "controls/form.h"
#include "controls/guard.h"
#include "controls/messagedlg.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/settings.h"

#include "ui_autoraize.h"

#include <QLayout>
#include <QPushButton>
#include <QThread>
#include <memory>
#include <utility>

WindowRef<TFRMAutoraize> FRMAutoraize;

namespace {

// Shared by every instance; a countdown already running keeps the interval it was started with.
std::chrono::milliseconds secondLength{1000};

const QString loggedInText = QStringLiteral("Вход выполнен. Закройте окно и снова выберите «Администрирование» или «Настройки».");

// What the check thread hands back.
struct CheckResult
{
    // Starts as a mismatch, so a result that was never filled in cannot log anyone in.
    Password::Verdict verdict = Password::Verdict::Mismatch;
    QString error;
};

} // namespace

TFRMAutoraize::TFRMAutoraize(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMAutoraize>())
{
    // The boxes keep what was typed, also across hiding and showing.
    FormBehaviour::setUp(*ui, this, Qt::WindowMinimizeButtonHint, {}, FormBehaviour::Size::Fixed);
    m_designHeight = height();
    showLoggedIn(false);
    FormBehaviour::makeDefault(ui->BitBtn1, {ui->Edit1, ui->Edit2});
    FormBehaviour::makeClose(ui->BitBtn2, this);
    connectAction(ui->BitBtn1, &QPushButton::clicked, this, &TFRMAutoraize::BitBtn1Click);
    connect(&m_wait, &QTimer::timeout, this, &TFRMAutoraize::waitTick);
}

TFRMAutoraize::~TFRMAutoraize()
{
    // A check still running finishes first; its answer is not wanted.
    if (m_check) {
        // Destroying a QThread that is still running aborts the program, hence the wait before the
        // delete.
        m_check->wait();
        delete m_check;
    }
}

void TFRMAutoraize::setSecondLength(std::chrono::milliseconds length)
{
    secondLength = length;
}

void TFRMAutoraize::BitBtn1Click()
{
    // This method is public, so the disabled button alone does not keep a second check from
    // overwriting `m_check`.
    if (m_check || m_secondsLeft > 0)
        return;
    const Credentials stored = readCredentials(*DMDB);
    const QString login = ui->Edit1->text();
    const QString password = ui->Edit2->text();
    // Owned jointly by the worker and the finished handler. The worker writes it and the handler
    // reads it only after the thread has finished, so no lock is needed.
    auto result = std::make_shared<CheckResult>();
    m_check = QThread::create([stored, login, password, result] {
        // An exception must not leave the thread's function; its text is carried over and thrown
        // again on the window's side.
        try {
            result->verdict = checkCredentials(stored, login, password);
        } catch (const std::exception &error) {
            result->error = QString::fromUtf8(error.what());
        }
    });
    connect(m_check, &QThread::finished, this, [this, result, password, forgotten = m_forgotten] {
        // The thread has said it is done; it ends at once.
        QThread *done = std::exchange(m_check, nullptr);
        done->wait();
        delete done;
        // A check started before the administrator left logs nobody in.
        if (forgotten != m_forgotten) {
            ui->Label3->clear();
            ui->BitBtn1->setEnabled(m_secondsLeft == 0);
            return;
        }
        guarded([&] {
            if (!result->error.isEmpty())
                throw Error(result->error);
            checked(result->verdict, password);
        });
    });
    ui->BitBtn1->setEnabled(false);
    showLoggedIn(false);
    ui->Label3->setText(QStringLiteral("Проверка пароля…"));
    m_check->start();
}

void TFRMAutoraize::checked(Password::Verdict verdict, const QString &password)
{
    ui->Label3->clear();
    ui->BitBtn1->setEnabled(true);
    switch (verdict) {
    case Password::Verdict::Match:
        // Set before the signal goes out, so its receivers already see the login; the password
        // hashing comes last and cannot hold the login back.
        logout = true;
        showLoggedIn(true);
        emit loggedIn();
        hashPlainPassword(*DMDB, password);
        return;
    case Password::Verdict::Damaged:
        MessageDlg::error(MessageDlg::applicationTitle(), QStringLiteral("Сохранённый пароль повреждён; задайте новый в базе данных"),
                          MessageDlg::Ok, this);
        return;
    case Password::Verdict::Mismatch:
        // A later failure does not take back an earlier login.
        startWait();
        MessageDlg::error(MessageDlg::applicationTitle(), QStringLiteral("Неверный логин или пароль"), MessageDlg::Ok, this);
        return;
    }
}

// The login's outcome, said in the window; the window grows to hold it
// rather than cut it.
void TFRMAutoraize::showLoggedIn(bool shown)
{
    ui->Label4->setText(shown ? loggedInText : QString());
    ui->Label4->setVisible(shown);
    layout()->invalidate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : 0;
    setFixedHeight(qMax(m_designHeight, needed));
}

void TFRMAutoraize::forget()
{
    // A running check is not stopped, only outdated: started at count 0, it finds 1 here and drops
    // its answer.
    ++m_forgotten;
    ui->Edit2->clear();
    showLoggedIn(false);
    hide();
}

void TFRMAutoraize::startWait()
{
    // Failures 0, 1, 2 give 1, 2, 4 seconds; from the sixth try on the shift yields 32, cut to 30.
    // The inner limit keeps the shift in range however high the count grows.
    m_secondsLeft = qMin(1 << qMin(m_failures, 5), longestWaitSeconds);
    ++m_failures;
    ui->BitBtn1->setEnabled(false);
    showWait();
    m_wait.start(secondLength);
}

void TFRMAutoraize::waitTick()
{
    // From 4 the window shows 3, 2, 1, and the fourth tick frees OK.
    if (--m_secondsLeft > 0) {
        showWait();
        return;
    }
    m_wait.stop();
    ui->Label3->clear();
    ui->BitBtn1->setEnabled(true);
}

void TFRMAutoraize::showWait()
{
    ui->Label3->setText(QStringLiteral("Повторите попытку через %1 с").arg(m_secondsLeft));
}
