#pragma once

#include <QProxyStyle>

class QLineEdit;

// Password fields show "*" whatever the platform style prefers.
class AsteriskPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override;
};

// Gives the field its own AsteriskPasswordStyle (owned by its parent widget) and password echo.
void useAsteriskPasswordStyle(QLineEdit *edit);
