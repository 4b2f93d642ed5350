#include "info/gridrows.h"
#include "protocol/big5codec.h"

#include <QtTest>

class TestGridRows : public QObject
{
    Q_OBJECT
private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("numbers by value, not by text") << "9" << "10" << -1;
        QTest::newRow("negative below positive") << "-300" << "5" << -1;
        QTest::newRow("thousands separators") << "1,200" << "999" << 1;
        QTest::newRow("down points are negative") << QStringLiteral("▼5") << QStringLiteral("▲0") << -1;
        QTest::newRow("up points") << QStringLiteral("▲12") << QStringLiteral("▲3") << 1;
        QTest::newRow("equal numbers") << "7" << "7.0" << 0;
        QTest::newRow("dates as text") << "2024/05/19" << "2024/05/20" << -1;
        QTest::newRow("date-times") << "2024/05/20 13:00:00" << "2024/05/20 09:00:00" << 1;
        QTest::newRow("empty after text") << "" << QStringLiteral("台指") << 1;
        QTest::newRow("text before empty") << "0" << "  " << -1;
        QTest::newRow("two empty") << "" << " " << 0;
        QTest::newRow("number against text") << "5" << QStringLiteral("無資料") << -1;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(compareCellTexts(a, b), result);
        QCOMPARE(compareCellTexts(b, a), -result);
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QVector<int>>("order");
        QTest::newRow("ascending") << QStringList{"30", "4", "100"} << true << QVector<int>{1, 0, 2};
        QTest::newRow("descending") << QStringList{"30", "4", "100"} << false << QVector<int>{2, 0, 1};
        QTest::newRow("empty last both ways, up") << QStringList{"", "2", "1"} << true << QVector<int>{2, 1, 0};
        QTest::newRow("empty last both ways, down") << QStringList{"", "2", "1"} << false << QVector<int>{1, 2, 0};
        QTest::newRow("stable for equal keys") << QStringList{"1", "0", "1", "1"} << true << QVector<int>{1, 0, 2, 3};
        QTest::newRow("stable descending") << QStringList{"1", "0", "1"} << false << QVector<int>{0, 2, 1};
        QTest::newRow("nothing") << QStringList{} << true << QVector<int>{};
    }
    void order()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, ascending);
        QFETCH(QVector<int>, order);
        QCOMPARE(sortOrder(keys, ascending), order);
    }

    void csv_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"NO.", QStringLiteral("操作內容"), "1"} << QStringLiteral("NO.,操作內容,1\r\n");
        QTest::newRow("comma") << QStringList{"1,200", "x"} << "\"1,200\",x\r\n";
        QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"\r\n";
        QTest::newRow("line break") << QStringList{"a\nb", "c"} << "\"a\nb\",c\r\n";
        QTest::newRow("leading space kept") << QStringList{" a", "b "} << "\" a\",\"b \"\r\n";
        QTest::newRow("empty fields") << QStringList{"", "", "x"} << ",,x\r\n";
    }
    void csv()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, line);
        QCOMPARE(csvText({row}), line);
    }

    void encodings()
    {
        const QList<QStringList> rows = {{QStringLiteral("商品"), QStringLiteral("點數")},
                                         {QStringLiteral("台指 05"), QStringLiteral("▼5")}};
        const QString text = csvText(rows);
        const QByteArray big5 = csvBytes(rows, CsvEncoding::Big5);
        QCOMPARE(big5, Big5::encode(text));
        QCOMPARE(Big5::decode(big5), text);
        QVERIFY(!big5.startsWith("\xEF\xBB\xBF"));
        const QByteArray utf8 = csvBytes(rows, CsvEncoding::Utf8);
        QVERIFY(utf8.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(utf8.mid(3)), text);
        // A character Big5 cannot hold becomes '?' instead of breaking the file.
        const QByteArray emoji = csvBytes({{QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b")}}, CsvEncoding::Big5);
        QVERIFY(emoji.startsWith("a?"));
        QVERIFY(emoji.endsWith("b\r\n"));
    }

    void tabs()
    {
        QCOMPARE(tabText({{"a", "b\tc"}, {"d\ne", ""}}), QStringLiteral("a\tb c\nd e\t\n"));
    }
};

QTEST_MAIN(TestGridRows)
#include "tst_gridrows.moc"
