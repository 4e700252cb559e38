/*
 * Shows the results of a class in a table, narrows them by test and by name, and saves them as
 * CSV. Showing the window and pressing refresh take the same path: the list of tests is read
 * first, then the rows for the test it stands on. Choosing another test reads the rows again
 * through the connection, while the name filter works inside the model on what is already loaded.
 */
#include "admin/classresults.h"

#include "controls/form.h"
#include "controls/guard.h"
#include "data/classresults.h"
#include "data/connection.h"
#include "data/dm.h"

#include "ui_classresults.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

WindowRef<TFRMClassResults> FRMClassResults;

TFRMClassResults::TFRMClassResults(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TFRMClassResults>())
    , m_model(new ClassResultsModel(this))
{
    FormBehaviour::setUp(*ui, this, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint, [this] { FormShow(); },
                         FormBehaviour::Size::Sizeable);
    FormBehaviour::makeClose(ui->ButtonClose, this);
    ui->TableResults->setModel(m_model);
    connectAction(ui->ButtonRefresh, &QPushButton::clicked, this, &TFRMClassResults::ButtonRefreshClick);
    connectAction(ui->ButtonSave, &QPushButton::clicked, this, &TFRMClassResults::ButtonSaveClick);
    connectAction(ui->ComboTest, &QComboBox::currentIndexChanged, this, &TFRMClassResults::readResults);
    // Narrowing by name asks the server nothing, so typing never waits on it.
    connect(ui->EditName, &QLineEdit::textChanged, m_model, &ClassResultsModel::setNameFilter);
}

TFRMClassResults::~TFRMClassResults() = default;

void TFRMClassResults::FormShow()
{
    ButtonRefreshClick();
}

void TFRMClassResults::ButtonRefreshClick()
{
    // The order matters: the rows are read for the choice that the rebuilt list ends up on.
    readTests();
    readResults();
}

void TFRMClassResults::readTests()
{
    // Read before the list is touched, so a failed query leaves the old entries in place.
    const QList<ClassTest> tests = ClassResults::tests(*DMDB->ADOConnection1);
    const QString chosen = ui->ComboTest->currentData().toString();
    // Clearing and refilling move the current index, and each move would start a query through
    // `readResults`; the caller loads the rows once afterwards.
    const QSignalBlocker quiet(ui->ComboTest);
    ui->ComboTest->clear();
    ui->ComboTest->addItem(QStringLiteral("Все тесты"), QString());
    for (const ClassTest &test : tests)
        ui->ComboTest->addItem(test.title, test.test);
    // When the chosen test is gone, `findData` gives -1 and the list falls back to entry 0, all
    // tests.
    ui->ComboTest->setCurrentIndex(std::max(0, ui->ComboTest->findData(chosen)));
}

void TFRMClassResults::readResults()
{
    m_model->load(*DMDB->ADOConnection1, ui->ComboTest->currentData().toString());
    ui->TableResults->resizeColumnsToContents();
}

void TFRMClassResults::ButtonSaveClick()
{
    // Qt's own dialog, not the desktop's, so that it speaks the program's
    // language whatever the desktop's.
    QFileDialog dialog(this, QStringLiteral("Сохранить в CSV"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Таблицы CSV (*.csv)"));
    // A name typed without an extension gets one: "marks" is saved as "marks.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(QStringLiteral("Результаты учеников.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_model->saveCsv(dialog.selectedFiles().constFirst());
}
