/*
 * Loads two shared libraries on first use and hands out tables of their functions. The header's
 * name lists drive both the table's fields and the resolving, so one added name extends both. A
 * missing library or function ends in Error.
 */
#include "data/packagelibraries.h"

#include "data/errors.h"

#include <QLibrary>

namespace PackageLibraries {

namespace {

// Every function resolved, or Error naming the library.
template <typename Functions, typename Resolve>
Functions load(const QString &name, int version, const QString &package, Resolve resolveAll)
{
    QLibrary library(name, version);
    Functions functions;
    if (library.load() && resolveAll(library, functions))
        return functions;
    // One missing function fails like a missing library, so callers never get a table with null
    // pointers.
    throw Error(QStringLiteral("Не найдена библиотека %1 (пакет %2): курсы других программ открыть нельзя").arg(library.fileName(), package));
}

} // namespace

#define TEXTBOOK_RESOLVE(name)                                                                                                    \
    functions.name = reinterpret_cast<decltype(functions.name)>(library.resolve(#name));                                         \
    all = all && functions.name;

const Libzip &libzip()
{
    // Filled once; if load throws, the next call tries again. Destroying the QLibrary does not
    // unload the library, so the pointers stay valid.
    static const Libzip functions = load<Libzip>(QStringLiteral("zip"), 4, QStringLiteral("libzip4"), [](QLibrary &library, Libzip &functions) {
        bool all = true;
        TEXTBOOK_LIBZIP_FUNCTIONS(TEXTBOOK_RESOLVE)
        return all;
    });
    return functions;
}

const Chmlib &chmlib()
{
    static const Chmlib functions = load<Chmlib>(QStringLiteral("chm"), 1, QStringLiteral("libchm1"), [](QLibrary &library, Chmlib &functions) {
        bool all = true;
        TEXTBOOK_CHMLIB_FUNCTIONS(TEXTBOOK_RESOLVE)
        return all;
    });
    return functions;
}

#undef TEXTBOOK_RESOLVE

} // namespace PackageLibraries
