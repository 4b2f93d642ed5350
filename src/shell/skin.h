#pragma once

#include <QPalette>
#include <QString>

// The program's look: one skin per style number, an application palette plus a style sheet
// (":/skins/<name>.qss", or <skin folder>/<name>.qss when that file exists). The data views
// (board, lists, book, charts) paint their own colours from the colour scheme; the skin only
// dresses the chrome around them and the dialogs.
namespace Skin {

// Selects the skin of a style number for the whole application.
void apply(int style);
// "frmStyle1", "frmStyle2", "frmStyle3" or "frmStyle10": the skin applied last (empty before).
QString current();
// The palette of a skin name (unknown names give the palette of "frmStyle1").
QPalette paletteFor(const QString &skinName);
// The style sheet text of a skin name; empty when it cannot be read.
QString styleSheetFor(const QString &skinName);
// A folder searched before the built-in skins (the installed share folder); empty = none.
void setSkinFolder(const QString &folder);

} // namespace Skin
