#pragma once

#include <QList>
#include <QString>

class DataSource;
class Dataset;
class TDMDB;

// The course's three categories of entries and what the program knows of
// each. The code and the index are stored (the catalogue's `type`, the
// category kept in reading.conf) and never change.
struct Category
{
    int code;  // the catalogue's `type`: 1 lectures, 2 lab works, 3 miscellaneous
    int index; // its tab and type list row, and Reading::category: 0, 1, 2
    // Where TDMDB keeps its dataset and data source.
    Dataset *TDMDB::*dataset;
    DataSource *TDMDB::*source;
    QString datasetName; // "ADOQLek": database errors start with it
    QString titleLabel;  // the title column's heading: "Тема лекции"
    QString name;        // "Лабораторные работы": the administrator's lists, results, progress, exports
    QString tabName;     // "Лабораторные": the reader's tabs and search list
    QString folder;      // "labs": where pages brought in are copied, inside the html folder
};

// In their order: lectures, lab works, miscellaneous.
const QList<Category> &allCategories();
// nullptr for any other code or index.
const Category *categoryByCode(int code);
const Category *categoryByIndex(int index);
// A tab's category code, 0 (no category) for any other index; a code's tab,
// -1 for any other code.
int categoryCode(int index);
int categoryIndex(int code);
