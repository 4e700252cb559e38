/*
 * Links in two resource sets; Q_INIT_RESOURCE must stay outside any namespace.
 */
#include "controls/resources.h"

#include <QtGlobal>

void initTextbookResources()
{
    Q_INIT_RESOURCE(textbook);
    Q_INIT_RESOURCE(icons);
}
