#include "market/productinfobar.h"

#include "market/boardlogic.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace infologic {

std::optional<QString> bandText(int32_t fromPercent, int32_t fromPoints)
{
    if (fromPercent > 0 && fromPoints > 0)
        return QString::number(fromPercent) + QLatin1Char('\n') + QString::number(fromPoints);
    if (fromPercent > 0)
        return QString::number(fromPercent);
    if (fromPoints > 0)
        return QString::number(fromPoints);
    return std::nullopt;
}

QString hourMinute(double dayCount)
{
    const int s = timeOfDaySeconds(dayCount);
    return QString::asprintf("%02d:%02d", s / 3600, (s / 60) % 60);
}

QString openingHoursText(double open1, double close1, double open2, double close2)
{
    QString t = hourMinute(open1) + QStringLiteral("～") + hourMinute(close1);
    const QString o2 = hourMinute(open2), c2 = hourMinute(close2);
    if (o2 != QLatin1String("00:00") && c2 != QLatin1String("00:00"))
        t += QLatin1Char('\n') + o2 + QStringLiteral("～") + c2;
    return t;
}

QString weekdayName(double dayCount)
{
    static const char16_t *names[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
    // Day 0 (1899-12-30) was a Saturday.
    const long long d = static_cast<long long>(std::floor(dayCount));
    const int idx = int(((d + 6) % 7 + 7) % 7);
    return QString::fromUtf16(names[idx]);
}

std::optional<QString> lastTradingDayText(double lastTradingDate, double serverDate)
{
    // Day counts of years 1..9999; anything else (or nothing set) cannot be shown.
    if (!std::isfinite(lastTradingDate) || lastTradingDate <= 0 || lastTradingDate > 2958465.0)
        return std::nullopt;
    const long long day = static_cast<long long>(std::trunc(lastTradingDate));
    const QDate date = QDate(1899, 12, 30).addDays(day);
    if (!date.isValid())
        return std::nullopt;
    const QString ds = date.toString(QStringLiteral("yyyy/MM/dd"));
    const QString w = weekdayName(lastTradingDate);
    const long long today = std::isfinite(serverDate) ? static_cast<long long>(std::trunc(serverDate)) : day;
    const long long n = day - today;
    if (n > 0)
        return QStringLiteral("%1 (%2); 距離換倉日剩 %3 天").arg(ds, w).arg(n);
    return QStringLiteral("%1 (%2)").arg(ds, w);
}

} // namespace infologic

ProductInfoBar::ProductInfoBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("productInfoBar"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 0, 4, 0);
    lay->setSpacing(2);
    auto label = [this, lay](const QString &name, const QString &text, bool caption) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        lay->addWidget(l);
        if (caption)
            m_captions.push_back(l);
        return l;
    };
    m_productNameLabel = label(QStringLiteral("productNameLabel"), QString(), false);
    m_productNameLabel->hide();
    label(QString(), QStringLiteral("禁新："), true);
    m_noNewLowLabel = label(QStringLiteral("noNewLowLabel"), QString(), false);
    label(QString(), QStringLiteral(" , "), true);
    m_noNewHighLabel = label(QStringLiteral("noNewHighLabel"), QString(), false);
    label(QString(), QStringLiteral("強平："), true);
    m_forcedLowLabel = label(QStringLiteral("forcedLowLabel"), QString(), false);
    label(QString(), QStringLiteral(" , "), true);
    m_forcedHighLabel = label(QStringLiteral("forcedHighLabel"), QString(), false);
    label(QString(), QStringLiteral("開收盤時間："), true);
    m_openingHoursLabel = label(QStringLiteral("openingHoursLabel"), QString(), false);
    label(QString(), QStringLiteral("最後交易日："), true);
    m_lastTradingDayLabel = label(QStringLiteral("lastTradingDayLabel"), QString(), false);
    lay->addStretch(1);
    setColourScheme(ColourScheme::Dark);
}

void ProductInfoBar::setColourScheme(ColourScheme s)
{
    const QString low = QStringLiteral("color: %1;").arg(fallingColour(s).name());
    const QString high = QStringLiteral("color: %1;").arg(risingColour(s).name());
    m_noNewLowLabel->setStyleSheet(low);
    m_forcedLowLabel->setStyleSheet(low);
    m_noNewHighLabel->setStyleSheet(high);
    m_forcedHighLabel->setStyleSheet(high);
    const QString text = QStringLiteral("color: %1;").arg(s == ColourScheme::Light ? "#000000" : "#ffffff");
    for (QLabel *l : std::as_const(m_captions))
        l->setStyleSheet(text);
    m_openingHoursLabel->setStyleSheet(text);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, s == ColourScheme::Light ? QColor(221, 221, 221) : QColor(0, 0, 0));
    setPalette(pal);
    m_lastTradingDayLabel->setStyleSheet(text);
}

void ProductInfoBar::showProductInfo(CurrentSelection &sel, const ProtocolStores &stores, double serverDate)
{
    try {
        const auto &pm = stores.productMaster;
        if (!sel.hasProduct() && !pm.isEmpty())
            sel.productId = pm.at(0).productId().trimmed();
        m_productNameLabel->setText(QLatin1Char('[') + sel.productName + QLatin1Char(']'));

        const PriceBands b = computePriceBands(sel.productId, sel.classCode, stores.classParams, stores.quotes);
        // What cannot be computed for this product shows "-", never the previous product's value.
        const QString none = QStringLiteral("-");
        const auto put = [&none](QLabel *l, int32_t p, int32_t q) { l->setText(infologic::bandText(p, q).value_or(none)); };
        put(m_noNewLowLabel, b.noNewLowByPercent, b.noNewLowByPoints);
        put(m_noNewHighLabel, b.noNewHighByPercent, b.noNewHighByPoints);
        put(m_forcedLowLabel, b.forcedLowByPercent, b.forcedLowByPoints);
        put(m_forcedHighLabel, b.forcedHighByPercent, b.forcedHighByPoints);

        int mi = -1;
        for (int i = 0; i < pm.count(); ++i)
            if (pm.at(i).productId().trimmed() == sel.productId) {
                mi = i;
                break;
            }
        if (mi >= 0) {
            const ProductMasterRecord p = pm.at(mi);
            m_openingHoursLabel->setText(infologic::openingHoursText(p.shownOpen1(), p.shownClose1(), p.shownOpen2(), p.shownClose2()));
            m_lastTradingDayLabel->setText(infologic::lastTradingDayText(p.lastTradingDate(), serverDate).value_or(none));
        } else {
            m_openingHoursLabel->setText(none);
            m_lastTradingDayLabel->setText(none);
        }
    } catch (...) {
    }
    update();
}
