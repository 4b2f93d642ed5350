#pragma once

#include <QString>
#include <QStringList>

// Splits a comma list as the custom server field is read: items are separated by commas or
// blanks; an item in double quotes may hold either ("" inside quotes is one quote); a comma at
// the very end adds an empty item.
QStringList splitCommaText(const QString &text);

struct LoginServer {
    QString host;
    int port = 0;         // 0 when the given port is not a number in 1..65535
    bool custom = false;  // the custom server field was used
};

// The server for a login: the default host and port unless the trimmed custom text is
// non-empty, in which case its first item is the host and its second, if present, the port.
LoginServer resolveLoginServer(const QString &customText, const QString &defaultHost, int defaultPort);
