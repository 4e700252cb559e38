#pragma once

#include <QIcon>
#include <QPalette>
#include <QStyle>

// A standard picture of the application's style for a button. The style
// decodes every size of such a picture from PNG at each request; this one is
// decoded the first time any button draws it and then shared, so windows
// not yet shown cost nothing.
QIcon standardIcon(QStyle::StandardPixmap which);
// The picture's shape only, drawn in the application palette's `role` colour
// at the moment it is drawn (disabled: the disabled one): a picture drawn in
// the colour of the button's text stands out on the button in every look,
// and a change of look redraws it in the new colour.
QIcon tintedIcon(QStyle::StandardPixmap which, QPalette::ColorRole role);
// Pictures the program draws itself, in the same way: arrows back and
// forward (the style's own are discs with a white arrow inside, whose shape
// is a disc), a crescent moon for the night mode, and a window with its side
// panel for the list beside the page.
enum class DrawnIcon { List = -4, Back = -3, Forward = -2, Moon = -1 };
QIcon drawnIcon(DrawnIcon which, QPalette::ColorRole role);
