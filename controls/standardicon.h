#pragma once

#include <QIcon>
#include <QStyle>

// A standard picture of the application's style for a button. The style
// decodes every size of such a picture from PNG at each request; this one is
// decoded the first time any button draws it and then shared, so windows
// not yet shown cost nothing.
QIcon standardIcon(QStyle::StandardPixmap which);
