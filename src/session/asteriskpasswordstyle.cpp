#include "session/asteriskpasswordstyle.h"

#include <QLineEdit>

int AsteriskPasswordStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                     QStyleHintReturn *ret) const
{
    if (hint == QStyle::SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
}

void useAsteriskPasswordStyle(QLineEdit *edit)
{
    auto *style = new AsteriskPasswordStyle;
    // Owned by the window, which deletes it after the field that uses it.
    style->setParent(edit->parentWidget() ? static_cast<QObject *>(edit->parentWidget()) : edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}
