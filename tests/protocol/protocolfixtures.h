#pragma once

// Small record and packet makers shared by the protocol tests.

#include "protocol/records.h"
#include "protocol/servermessages.h"

#include <QByteArray>
#include <QString>

inline QByteArray makeOrder(int32_t key, int32_t number, const QString &productId = QStringLiteral("TXF"))
{
    OrderRecordWriter w;
    w.setPositionKey(key).setOrderNumber(number).setProductId(productId).setClassCode(QStringLiteral("TX"));
    w.setProductName(QStringLiteral("台指期")).setSide(1).setQuantity(1).setFillPrice(-99);
    return w.toByteArray();
}

inline QByteArray makeProduct(const QString &productId, const QString &name = QStringLiteral("台指期"),
                              const QString &classCode = QStringLiteral("TX"))
{
    ProductMasterRecordWriter w;
    w.setClassCode(classCode).setProductId(productId).setProductName(name).setTradable(1).setAcceptsOrders(1);
    return w.toByteArray();
}

inline QByteArray makeQuote(const QString &productId, int32_t last, const QString &classCode = QStringLiteral("TX"))
{
    QuoteRecordWriter w;
    w.setClassCode(classCode).setProductId(productId).setLast(last).setBid(last - 1).setAsk(last + 1);
    w.setTradeTime(46000.5).setTradingDate(46000).setReferencePrice(last - 10);
    return w.toByteArray();
}

inline QByteArray makeClassParam(const QString &classCode, uint8_t closeAtClose = 0)
{
    ClassParamRecordWriter w;
    w.setClassCode(classCode).setPointValue(200).setCloseAtClose(closeAtClose);
    return w.toByteArray();
}

inline QByteArray concat(std::initializer_list<QByteArray> parts)
{
    QByteArray all;
    for (const QByteArray &p : parts)
        all += p;
    return all;
}

// 5001 with the given products.
inline QByteArray productMasterPacket(std::initializer_list<QByteArray> products)
{
    return buildCountedList(5001, concat(products), ProductMasterRecord::Size);
}
