#pragma once

// The command words of the text command (message 9001) on both channels.

#include <QByteArrayView>
#include <QString>

// Text of a word (compared trimmed, first match in table order); empty for an unknown word.
QString lookupCommandText(const QString &word);

// Reply words are compared exactly, length included: "LOGIN_SUCCESS " is not "LOGIN_SUCCESS".
bool isReplyWord(QByteArrayView received, const char *word);
