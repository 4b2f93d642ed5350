#include "ui/messagebox.h"
#include "ui/messagedialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

class TestMessageBox : public QObject {
    Q_OBJECT

    // Runs check on the modal window once it is up, then closes it through close.
    template <typename Check>
    static void whenModal(Check check)
    {
        QTimer::singleShot(0, [check] {
            QWidget *w = nullptr;
            for (int i = 0; i < 200 && !(w = QApplication::activeModalWidget()); ++i)
                QTest::qWait(10);
            check(w);
        });
    }

private slots:
    void cleanup()
    {
        setMessageBoxHandler({});
        setMessageDialogHandler({});
        setBeforeMessageBoxHook({});
    }

    void handlerReplacesDisplayAfterHook()
    {
        QStringList calls;
        setBeforeMessageBoxHook([&] { calls << "hook"; });
        setMessageBoxHandler([&](const QString &t) { calls << "box:" + t; });
        setMessageDialogHandler([&](const QString &t) { calls << "dlg:" + t; });
        showMessageBox(QStringLiteral("請輸入帳號!!"));
        showMessageDialog(QStringLiteral("代碼: 5\n說明: 餘額不足"));
        QCOMPARE(calls, QStringList({"hook", QStringLiteral("box:請輸入帳號!!"), "hook",
                                     QStringLiteral("dlg:代碼: 5\n說明: 餘額不足")}));
    }

    void realBoxHasCaptionAndOneButton()
    {
        bool hookRan = false;
        setBeforeMessageBoxHook([&] { hookRan = true; });
        QString title, text, okText;
        int buttons = -1;
        int format = -1;
        bool onTop = false;
        whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            buttons = int(box->buttons().size());
            okText = box->button(QMessageBox::Ok)->text();
            format = int(box->textFormat());
            if (!qEnvironmentVariableIsEmpty("QUORVEL_GRAB_DIR"))
                box->grab().save(QString::fromLocal8Bit(qgetenv("QUORVEL_GRAB_DIR")) + "/messagebox.png");
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::Ok)->click();
        });
        showMessageBox(QStringLiteral("連線異常，請檢查網路是否正常。"));
        QVERIFY(hookRan);
        QCOMPARE(format, int(Qt::PlainText));
        QCOMPARE(title, QStringLiteral("訊息"));
        QCOMPARE(text, QStringLiteral("連線異常，請檢查網路是否正常。"));
        QCOMPARE(buttons, 1);
        QCOMPARE(okText, QStringLiteral("確定"));
        QVERIFY(onTop);
    }

    void messageWindow()
    {
        QWidget main;
        main.setGeometry(100, 100, 800, 600);
        main.show();
        QString title, shown;
        QSize size;
        bool focusOnClose = false, survivedEsc = false, onTop = false;
        QPoint centreOffset;
        whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<MessageDialog *>(w);
            QVERIFY(dlg);
            title = dlg->windowTitle();
            shown = dlg->messageText()->toPlainText();
            size = dlg->size();
            onTop = dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            focusOnClose = dlg->focusWidget() == dlg->closeButton();
            centreOffset = dlg->frameGeometry().center() - main.frameGeometry().center();
            QTest::keyClick(dlg, Qt::Key_Escape);
            QTest::qWait(20);
            survivedEsc = dlg->isVisible();
            if (!qEnvironmentVariableIsEmpty("QUORVEL_GRAB_DIR"))
                dlg->grab().save(QString::fromLocal8Bit(qgetenv("QUORVEL_GRAB_DIR")) + "/messagedialog.png");
            dlg->closeButton()->click();
        });
        // Server texts are shown as written, never as markup.
        const QString msg = QStringLiteral("錯誤碼: -3, 說明: <b>商品</b> 暫停交易");
        showMessageDialog(msg, &main);
        QCOMPARE(title, QStringLiteral("訊息"));
        QCOMPARE(shown, msg);
        QCOMPARE(size, QSize(433, 154));
        QVERIFY(onTop);
        QVERIFY(focusOnClose);
        QVERIFY(survivedEsc);
        QVERIFY2(qAbs(centreOffset.x()) <= 1 && qAbs(centreOffset.y()) <= 1,
                 qPrintable(QString("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(main.isEnabled());
    }

    void messageWindowColours()
    {
        MessageDialog dlg;
        dlg.setMessage(QStringLiteral("測試"));
        dlg.show();
        const QImage img = dlg.messageText()->viewport()->grab().toImage();
        QCOMPARE(img.pixelColor(img.width() - 3, img.height() - 3), QColor(Qt::black));
        QCOMPARE(dlg.messageText()->font().pixelSize(), 15);
        QVERIFY(dlg.messageText()->isReadOnly());
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
