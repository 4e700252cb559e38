/*
 * Lets the user edit the rows CourseImport::rowsOf makes of a package before they are imported.
 * The constructor fills the table once, one table row for each entry of m_rows and in the same
 * order. rows() and categories() read the widgets back by that row number, so the two orders must
 * stay equal. m_rows keeps the original values; the edits live in the table until rows() is
 * called.
 */
#include "admin/packagelist.h"

#include "data/categories.h"
#include "ui_packagelist.h"

#include <QComboBox>
#include <QPushButton>

namespace {
// The numbers must match the columns of TableItems in the form: the code sets only the row count.
enum Column { TickColumn, TitleColumn, DepthColumn, PageColumn, CategoryColumn };
}

TFRMPackageList::TFRMPackageList(const CoursePackage::Package &package, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFRMPackageList>())
    , m_rows(CourseImport::rowsOf(package))
{
    ui->setupUi(this);
    ui->Label1->setText(QStringLiteral("%1 «%2». Будут импортированы отмеченные разделы; названия можно изменить, "
                                       "для каждой части курса выберите раздел учебника.")
                            .arg(CoursePackage::formatName(package.format), package.title));
    ui->ButtonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Импортировать"));
    ui->ButtonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(ui->ButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A new table item is editable by default; this one leaves that flag out.
    const auto fixed = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return item;
    };
    ui->TableItems->setRowCount(int(m_rows.size()));
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const CourseImport::Row &item = m_rows.at(row);
        auto *tick = fixed(QString());
        // Without a page no check state is set, and checkState() then gives Qt::Unchecked, so
        // rows() returns such a row as not ticked.
        if (!item.page.isEmpty()) {
            tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Checked);
        }
        ui->TableItems->setItem(row, TickColumn, tick);
        auto *title = new QTableWidgetItem(item.title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        ui->TableItems->setItem(row, TitleColumn, title);
        // Depth is counted from 0 and shown from 1: a depth of 0 reads "1".
        ui->TableItems->setItem(row, DepthColumn, fixed(QString::number(item.depth + 1)));
        ui->TableItems->setItem(row, PageColumn, fixed(item.page.isEmpty() ? QStringLiteral("(заголовок, без страницы)") : item.page));
        if (startsPart(row)) {
            // Filled in the order of allCategories(), since categories() turns the chosen index
            // back into a code. The first entry is selected until the user picks another.
            auto *category = new QComboBox;
            for (const Category &each : allCategories())
                category->addItem(each.name);
            category->setAccessibleName(QStringLiteral("Раздел учебника для «%1»").arg(item.title));
            ui->TableItems->setCellWidget(row, CategoryColumn, category);
        } else if (item.hidden) {
            ui->TableItems->setItem(row, CategoryColumn, fixed(QStringLiteral("скрыт")));
        }
    }
    ui->TableItems->resizeColumnsToContents();
}

TFRMPackageList::~TFRMPackageList() = default;

bool TFRMPackageList::startsPart(int row) const
{
    // Rows of one part must be adjacent. With `top` values 0, 0, 1, 1 the answer is true for rows
    // 0 and 2. Row 0 is tested first, so row -1 is never read.
    return row == 0 || m_rows.at(row).top != m_rows.at(row - 1).top;
}

QList<CourseImport::Row> TFRMPackageList::rows() const
{
    // Works on a copy and returns the unticked rows too, marked as such; a title may come back
    // empty after trimming.
    QList<CourseImport::Row> result = m_rows;
    for (int row = 0; row < int(result.size()); ++row) {
        result[row].ticked = ui->TableItems->item(row, TickColumn)->checkState() == Qt::Checked;
        result[row].title = ui->TableItems->item(row, TitleColumn)->text().trimmed();
    }
    return result;
}

QList<int> TFRMPackageList::categories() const
{
    QList<int> result;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        // The same test placed the combo boxes, so each cell read here holds one. The codes come
        // in the order of the parts, one for each part.
        if (startsPart(row))
            result << categoryByIndex(qobject_cast<QComboBox *>(ui->TableItems->cellWidget(row, CategoryColumn))->currentIndex())->code;
    }
    return result;
}
