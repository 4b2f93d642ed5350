#pragma once

// Stores, a host whose channels are recorded, and builders of news, adviser and notice
// records for the commentary, notice and account tests.

#include "info/infonewscontext.h"
#include "info/infonewshost.h"
#include "protocol/recordstore.h"
#include "ui/messagebox.h"
#include "ui/slidingpopup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QList>
#include <QTimer>
#include <QStringList>
#include <QWidget>

#include <memory>

inline QByteArray NewsItem(const QString &adviser, int category, const QString &remark, int hhmm, int number = 1)
{
    NewsRecordWriter w;
    w.setItemNumber(number).setAdviser(adviser).setCategory(uint8_t(category)).setRemark(remark).setShortText(
        QStringLiteral("x")).setTimeHHMM(uint16_t(hhmm));
    return w.toByteArray();
}

inline QByteArray adviserItem(const QString &name)
{
    AdviserRecordWriter w;
    w.setName(name);
    return w.toByteArray();
}

inline QByteArray noticeItem(const QString &text, double date = 46000.0)
{
    NoticeRecordWriter w;
    w.setText(text).setPublishDate(date);
    return w.toByteArray();
}

// Saves a picture of the widget when QUORVEL_GRAB_DIR names a folder (looking at the views).
inline void maybeGrab(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORVEL_GRAB_DIR");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents(); // let pending layouts settle
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

struct InfoNewsFixture
{
    ProtocolStores stores;
    std::unique_ptr<InfoNewsHost> host;
    bool tradingUp = true;
    bool sendWorks = true;
    QList<QByteArray> tradingPackets;
    QStringList quoteWords, boxes, popUps;

    InfoNewsFixture()
    {
        setMessageBoxHandler([this](const QString &t) { boxes << t; });
        setFadeMessageHandler([this](const QString &t, MsgKind) { popUps << t; });
        host = std::make_unique<InfoNewsHost>(stores);
        InfoNewsContext &c = host->context();
        c.tradingConnected = [this] { return tradingUp; };
        c.account = [] { return QStringLiteral("A123456"); };
        c.password = [] { return QStringLiteral("OLD123"); };
        c.sessionToken = [] { return QByteArray("tok-\x01\x7f-9", 9); };
        c.sendTrading = [this](const QByteArray &p) {
            if (!sendWorks)
                return false;
            tradingPackets << p;
            return true;
        };
        c.sendQuoteCommand = [this](const QString &w) {
            quoteWords << w;
            return true;
        };
    }
    ~InfoNewsFixture()
    {
        host.reset();
        setMessageBoxHandler({});
        setFadeMessageHandler({});
    }

    void member(uint8_t commentary, uint8_t quota, uint8_t status = 1, uint8_t accountState = 0)
    {
        MemberRecord m;
        m.name = QStringLiteral("王小明");
        m.commentaryFlag = commentary;
        m.adviserQuota = quota;
        m.status = status;
        m.accountState = accountState;
        m.defaultQuota = 500000;
        host->memberRecordReceived(m);
    }

    // A live item as the dispatcher delivers it: appended to the store, then the event.
    void live(const QByteArray &item)
    {
        stores.news.append(item);
        host->newsItemReceived(stores.news.count() - 1);
    }
};
