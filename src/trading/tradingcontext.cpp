#include "trading/tradingcontext.h"

#include "market/pricebands.h"
#include "protocol/packet.h"
#include "ui/messagebox.h"
#include "ui/soundplayer.h"
#include "ui/slidingpopup.h"

#include "ui/cellgrid.h"

#include <QIODevice>

TradingContext::TradingContext()
{
    popUp = [](const QString &t) { showFadeMessage(t, MsgKind::Info); };
    messageBox = [](const QString &t) { showMessageBox(t); };
    playSound = [](const QString &n) { playSoundResource(n); };
    sendText = [this](const QString &w) { return sendTextCommand(channel, Msg::TextCommand, w); };
}

void TradingContext::send(const QByteArray &packet) const
{
    if (channel)
        sendPacket(channel, packet);
}

bool TradingContext::sendCommand(const QString &word) const
{
    return sendText ? sendText(word) : false;
}

void TradingContext::showPopUp(const QString &text) const
{
    if (popUp)
        popUp(text);
}

void TradingContext::showBox(const QString &text) const
{
    if (messageBox)
        messageBox(text);
}

void TradingContext::sound(const QString &name) const
{
    if (playSound)
        playSound(name);
}

ClassParamRecord TradingContext::classOf(const QString &classCode) const
{
    const QString c = classCode.trimmed();
    if (!stores.classes || c.isEmpty())
        return {};
    for (int i = 0; i < stores.classes->count(); ++i) {
        const ClassParamRecord r = stores.classes->at(i);
        if (r.classCode().trimmed() == c)
            return r;
    }
    return {};
}

QuoteRecord TradingContext::quoteOf(const QString &productId) const
{
    const QString id = productId.trimmed();
    if (!stores.quotes || id.isEmpty())
        return {};
    for (int i = 0; i < stores.quotes->count(); ++i) {
        const QuoteRecord r = stores.quotes->at(i);
        if (r.productId().trimmed() == id)
            return r;
    }
    return {};
}

int TradingContext::masterIndexOf(const QString &productId) const
{
    const QString id = productId.trimmed();
    if (!stores.master || id.isEmpty())
        return -1;
    for (int i = 0; i < stores.master->count(); ++i)
        if (stores.master->at(i).productId().trimmed() == id)
            return i;
    return -1;
}

ProductMasterRecord TradingContext::masterOf(const QString &productId) const
{
    const int i = masterIndexOf(productId);
    return i < 0 ? ProductMasterRecord() : stores.master->at(i);
}

int TradingContext::productsInClass(const QString &classCode) const
{
    const QString c = classCode.trimmed();
    int n = 0;
    if (!stores.master)
        return 0;
    for (int i = 0; i < stores.master->count(); ++i)
        if (stores.master->at(i).classCode().trimmed() == c)
            ++n;
    return n;
}

QString shortName(const QString &name)
{
    const QString t = name.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    return (blank < 0 ? t : t.left(blank)).trimmed();
}

QString TradingContext::shortNameOf(const QString &productId) const
{
    const ProductMasterRecord m = masterOf(productId);
    return m.isNull() ? QString() : shortName(m.productName());
}

bool TradingContext::tradable(const QString &productId) const
{
    const ProductMasterRecord m = masterOf(productId);
    return !m.isNull() && m.tradable() == 1;
}

bool checkLimitRangeFor(const TradingContext &ctx, int price, const QString &productId, const QString &classCode,
                        LimitRange *range)
{
    LimitRange r;
    if (ctx.stores.classes && ctx.stores.quotes) {
        const PriceBands b =
            computePriceBands(productId.trimmed(), classCode.trimmed(), *ctx.stores.classes, *ctx.stores.quotes);
        r = limitRangeFromBands(b.noNewHighByPercent, b.noNewHighByPoints, b.noNewLowByPercent, b.noNewLowByPoints);
    }
    if (range)
        *range = r;
    return r.contains(price);
}

void resetGridModel(CellModel *m, int rows, const QStringList &headers)
{
    const int cols = int(headers.size());
    rows = std::max(rows, 1);
    m->clearMerges();
    if (m->rows() < 1)
        m->setRowCount(rows);
    if (m->columns() != cols)
        m->setColumnCount(cols);
    m->clearCells();
    m->setRowCount(rows);
    for (int c = 0; c < cols; ++c) {
        m->setText(0, c, headers[c]);
        m->setAlignment(0, c, Qt::AlignCenter);
    }
}
