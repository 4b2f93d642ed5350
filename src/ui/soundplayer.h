#pragma once

#include <QString>
#include <QStringList>

// The program's sounds, by file name or by resource name/type:
//   "News.wav"         SRC1 / FILE1  new commentary item
//   "Order.wav"        SRC3 / FILE3  new order record
//   "Delete.wav"       SRC4 / FILE4  order event 12, successful order action
//   "OrderSuccess.wav" SRC5 / FILE5  order list complete after a fill
// Plays without waiting; a new sound cuts off the one playing; silent without an audio device
// or for an unknown name.
void playSoundResource(const QString &name, const QString &type = {});

// Resource path (":/sounds/Order.wav") of a sound name, or empty when unknown.
QString soundResourcePath(const QString &name, const QString &type = {});
// The file names of every sound.
QStringList soundNames();

// Removes the temporary sound files ("uTmp", "NewsTmp") from the application-data folder;
// called at exit.
void cleanupSoundFiles();
// Same, in the given folder.
void cleanupSoundFilesIn(const QString &folder);
