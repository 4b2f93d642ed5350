#pragma once

// The one-line bar above the quote board: the two price bands, the opening
// hours and the last trading day with the days left until the roll-over.

#include "ui/colourscheme.h"
#include "market/currentselection.h"
#include "market/pricebands.h"
#include "protocol/recordstore.h"

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;

namespace infologic {
// Text of one band label for (percent value, point value): both positive -> "pct\npts"; only one
// positive -> that one; neither -> nothing (the bar shows "-").
std::optional<QString> bandText(int32_t fromPercent, int32_t fromPoints);
// "HH:nn～HH:nn", plus a line with the second pair unless either of its times is "00:00".
QString openingHoursText(double open1, double close1, double open2, double close2);
// "yyyy/MM/dd (W)" with "; 距離換倉日剩 %d 天" while days remain; nothing for an unreadable date
// (the bar shows "-").
std::optional<QString> lastTradingDayText(double lastTradingDate, double serverDate);
// "日" .. "六" for a day count (Sunday first).
QString weekdayName(double dayCount);
// "HH:nn" of a day count's time of day.
QString hourMinute(double dayCount);
} // namespace infologic

class ProductInfoBar : public QFrame
{
    Q_OBJECT
public:
    explicit ProductInfoBar(QWidget *parent = nullptr);

    // Refresh for the selection. An empty selection takes the first product of the master as
    // its identifier. serverDate: the server's current date-time (day count).
    void showProductInfo(CurrentSelection &sel, const ProtocolStores &stores, double serverDate);
    void setColourScheme(ColourScheme s);

private:
    // Object names are the member names without "m_" (productNameLabel, noNewLowLabel, ...).
    QLabel *m_productNameLabel, *m_noNewLowLabel, *m_noNewHighLabel;
    QLabel *m_forcedLowLabel, *m_forcedHighLabel, *m_openingHoursLabel, *m_lastTradingDayLabel;
    QList<QLabel *> m_captions;
};
