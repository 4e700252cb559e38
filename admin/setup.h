#pragma once

#include "controls/windowref.h"

#include <QHash>
#include <QWidget>
#include <memory>

namespace Ui {
class TFRMSetup;
}
class QLineEdit;

// The settings window: edits the eight settings and makes them take effect
// at once.
class TFRMSetup : public QWidget
{
    Q_OBJECT

public:
    explicit TFRMSetup(QWidget *parent = nullptr);
    ~TFRMSetup() override;

    void FormShow();
    void BitBtn1Click();

    // The most a text box holds: far more than any real setting, little
    // enough that a box still lays its text out at once.
    static constexpr int boxLength = 100000;

signals:
    // A save has been stored and its look applied: whoever shows the title
    // or the about texts takes them anew.
    void updated();

private:
    QString chosenStyle() const;
    void fill(QLineEdit *box, const QString &key);
    QString boxValue(QLineEdit *box) const;

    std::unique_ptr<Ui::TFRMSetup> ui;
    // The value each box was filled from, whole.
    QHash<const QLineEdit *, QString> m_read;
    QString m_shuffleRead;
};

extern WindowRef<TFRMSetup> FRMSetup;
