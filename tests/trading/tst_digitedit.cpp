#include "trading/digitedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

// The number fields must stay editable like any text field: a student replaces a price by
// selecting it, deletes with Delete and moves the cursor, while letters and signs never get in.
class TestDigitEdit : public QObject
{
    Q_OBJECT
private slots:
    void editing_data();
    void editing();
    void pasteOnlyDigits_data();
    void pasteOnlyDigits();
};

using KeyStep = QPair<int, Qt::KeyboardModifiers>;

void TestDigitEdit::editing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<KeyStep>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("select all then type") << "23107" << QList<KeyStep>{{Qt::Key_A, Qt::ControlModifier}}
                                          << "22000" << "22000";
    QTest::newRow("home then delete") << "23107" << QList<KeyStep>{{Qt::Key_Home, none}, {Qt::Key_Delete, none}}
                                      << "" << "3107";
    QTest::newRow("left arrow moves cursor") << "1234" << QList<KeyStep>{{Qt::Key_Left, none}, {Qt::Key_Left, none}}
                                             << "9" << "12934";
    QTest::newRow("end after home") << "55" << QList<KeyStep>{{Qt::Key_Home, none}, {Qt::Key_End, none}}
                                    << "6" << "556";
    QTest::newRow("letters and signs dropped") << "" << QList<KeyStep>{} << "1a-2.+" << "12";
}

void TestDigitEdit::editing()
{
    QFETCH(QString, start);
    QFETCH(QList<KeyStep>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    DigitEdit edit(7, 1, 9999999);
    edit.setText(start); // cursor at the end
    for (const KeyStep &k : keys)
        QTest::keyClick(&edit, Qt::Key(k.first), k.second);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), expected);
}

void TestDigitEdit::pasteOnlyDigits_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("expected");
    QTest::newRow("digits") << "450" << "12450";
    QTest::newRow("negative number") << "-450" << "12";
    QTest::newRow("text") << "abc" << "12";
}

void TestDigitEdit::pasteOnlyDigits()
{
    QFETCH(QString, clip);
    QFETCH(QString, expected);
    QClipboard *cb = QGuiApplication::clipboard();
    cb->setText(clip);
    if (cb->text() != clip)
        QSKIP("no clipboard on this platform");
    DigitEdit edit(7, 1, 9999999);
    edit.setText(QStringLiteral("12"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), expected);
}

QTEST_MAIN(TestDigitEdit)
#include "tst_digitedit.moc"
