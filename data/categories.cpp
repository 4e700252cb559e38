/*
 * Holds the one table of course categories and looks entries up in it by code or by index; the two
 * converters go through those lookups, so a new row needs no other change here.
 */
#include "data/categories.h"

#include "data/dm.h"

const QList<Category> &allCategories()
{
    // Built on the first call and constant afterwards, so the pointers the lookups return into it
    // stay valid until the program exits.
    static const QList<Category> categories{
        {1, 0, &TDMDB::ADOQLek, &TDMDB::DSLek, QStringLiteral("ADOQLek"), QStringLiteral("Тема лекции"), QStringLiteral("Лекции"),
         QStringLiteral("Лекции"), QStringLiteral("lectures")},
        {2, 1, &TDMDB::ADOQLab, &TDMDB::DSLab, QStringLiteral("ADOQLab"), QStringLiteral("Тема лабораторной работы"),
         QStringLiteral("Лабораторные работы"), QStringLiteral("Лабораторные"), QStringLiteral("labs")},
        {3, 2, &TDMDB::ADOQNext, &TDMDB::DSNext, QStringLiteral("ADOQNext"), QStringLiteral("Название"), QStringLiteral("Разное"),
         QStringLiteral("Разное"), QStringLiteral("misc")},
    };
    return categories;
}

const Category *categoryByCode(int code)
{
    for (const Category &category : allCategories()) {
        if (category.code == code)
            return &category;
    }
    return nullptr;
}

const Category *categoryByIndex(int index)
{
    for (const Category &category : allCategories()) {
        if (category.index == index)
            return &category;
    }
    return nullptr;
}

int categoryCode(int index)
{
    const Category *category = categoryByIndex(index);
    // Codes start at 1, which leaves 0 free for no category: index 1 gives 2, index 3 gives 0.
    return category ? category->code : 0;
}

int categoryIndex(int code)
{
    const Category *category = categoryByCode(code);
    // Here 0 is the lectures' index, so a miss has to be -1.
    return category ? category->index : -1;
}
