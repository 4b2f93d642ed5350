#include "info/newsrules.h"
#include "protocol/big5codec.h"

#include <QTest>

class TestNewsRules : public QObject
{
    Q_OBJECT
private slots:
    void filter_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("adviser");
        QTest::addColumn<bool>("passes");
        QTest::newRow("chosen") << "A,B," << "B" << true;
        QTest::newRow("not chosen") << "A,B," << "C" << false;
        QTest::newRow("part of a longer name") << "AB," << "A" << false;
        QTest::newRow("longer than a chosen name") << "A," << "AB" << false;
        QTest::newRow("part of a chinese name") << QStringLiteral("林老師,陳分析師,黃經理,") << QStringLiteral("老師") << false;
        QTest::newRow("comma as a name") << QStringLiteral("林老師,陳分析師,黃經理,") << "," << false;
        QTest::newRow("two names across the comma") << "AB,CD," << "B,C" << false;
        QTest::newRow("name holding a chosen one") << QStringLiteral("林老師,") << QStringLiteral("林老師二") << false;
        QTest::newRow("chosen among names holding it") << QStringLiteral("林老師二,林老師,") << QStringLiteral("林老師") << true;
        QTest::newRow("last name without a comma") << QStringLiteral("林老師,黃經理") << QStringLiteral("黃經理") << true;
        QTest::newRow("padded list entry") << " A , B ," << "B" << true;
        QTest::newRow("padded name") << "AB," << "  AB " << true;
        QTest::newRow("empty list") << "" << "A" << false;
        QTest::newRow("blank list") << "   " << "A" << false;
        QTest::newRow("empty name") << "A," << "" << false;
        QTest::newRow("blank name") << "A, B," << "  " << false;
        QTest::newRow("chinese") << QStringLiteral("老王,小李,") << QStringLiteral("小李") << true;
    }
    void filter()
    {
        QFETCH(QString, list);
        QFETCH(QString, adviser);
        QFETCH(bool, passes);
        QCOMPARE(newsPassesFilter(list, adviser), passes);
    }

    void timeText_data()
    {
        QTest::addColumn<int>("hhmm");
        QTest::addColumn<QString>("text");
        QTest::newRow("930") << 930 << "09:30";
        QTest::newRow("1405") << 1405 << "14:05";
        QTest::newRow("5") << 5 << "00:05";
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("2359") << 2359 << "23:59";
    }
    void timeText()
    {
        QFETCH(int, hhmm);
        QFETCH(QString, text);
        QCOMPARE(newsTimeText(hhmm), text);
    }

    void category_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("選擇權");
        QTest::newRow("2") << 2 << QStringLiteral("盤勢");
        QTest::newRow("3") << 3 << QStringLiteral("期貨");
        QTest::newRow("4") << 4 << QStringLiteral("股票");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("7") << 7 << QString();
    }
    void category()
    {
        QFETCH(int, category);
        QFETCH(QString, text);
        QCOMPARE(newsCategoryText(category), text);
    }

    void detailLine()
    {
        QCOMPARE(newsDetailLine(QStringLiteral("09:30"), QStringLiteral("A"), QStringLiteral("R")),
                 QStringLiteral("[09:30] A： R"));
        // An empty remark leaves no trailing blank.
        QCOMPARE(newsDetailLine(QStringLiteral("09:30"), QStringLiteral("A"), QString()), QStringLiteral("[09:30] A："));
    }

    void splitList()
    {
        QCOMPARE(splitAdviserList(QStringLiteral(" A , B,,C,")), (QStringList{"A", "B", "C"}));
        QVERIFY(splitAdviserList(QString()).isEmpty());
    }

    // The list text never exceeds its 250 Big5 bytes and never ends in half a name.
    void cutKeepsWholeNames()
    {
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("顧問%1").arg(i, 2, 10, QLatin1Char('0')); // 6 bytes + comma each
        const QString list = buildAdviserList(names);
        const QByteArray bytes = Big5::encode(list);
        QVERIFY(bytes.size() <= AdviserListBytes);
        QCOMPARE(bytes.size(), 35 * 7); // 35 whole names fit
        QVERIFY(list.endsWith(QLatin1Char(',')));
        const QStringList kept = splitAdviserList(list);
        QCOMPARE(kept, names.mid(0, 35));
        // Short lists are kept as they are.
        QCOMPARE(buildAdviserList({"A", "B"}), QStringLiteral("A,B,"));
        QCOMPARE(buildAdviserList({}), QString());
    }

    void quota_data()
    {
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("quota");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<int>("accepted");
        QTest::newRow("quota 2, three picked") << QStringList{} << QStringList{"A", "B", "C"} << 2
                                               << QStringList{"A", "B"} << 2;
        QTest::newRow("already chosen is not repeated")
            << QStringList{"A"} << QStringList{"A", "B"} << 3 << QStringList{"A", "B"} << 2;
        QTest::newRow("full quota adds nothing") << QStringList{"A", "B"} << QStringList{"C"} << 2
                                                 << QStringList{"A", "B"} << 0;
        QTest::newRow("quota 0") << QStringList{} << QStringList{"A"} << 0 << QStringList{} << 0;
        QTest::newRow("names trimmed") << QStringList{} << QStringList{" A "} << 5 << QStringList{"A"} << 1;
    }
    void quota()
    {
        QFETCH(QStringList, mine);
        QFETCH(QStringList, candidates);
        QFETCH(int, quota);
        QFETCH(QStringList, result);
        QFETCH(int, accepted);
        const AdviserAddResult r = addAdvisersWithinQuota(mine, candidates, quota);
        QCOMPARE(r.mine, result);
        QCOMPARE(r.accepted, accepted);
    }
};

QTEST_GUILESS_MAIN(TestNewsRules)
#include "tst_newsrules.moc"
