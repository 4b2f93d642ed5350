// Developer preview: the commentary, notice and account views filled with generated records,
// grabbed to PNG files in the folder given as the first argument.

#include "infonewsfixture.h"

#include "info/noticemarquee.h"
#include "info/changepassworddialog.h"
#include "info/commentaryview.h"
#include "info/adviserpickerdialog.h"
#include "info/producttermsdialog.h"
#include "info/noticesdialog.h"
#include "info/accountinfodialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("infonews-preview");
    qputenv("QUORVEL_GRAB_DIR", out.toLocal8Bit());

    InfoNewsFixture fx;
    fx.member(1, 3);
    const QStringList advisers{QStringLiteral("陳大華"), QStringLiteral("林美玲"), QStringLiteral("張志明"),
                               QStringLiteral("王小明"), QStringLiteral("李文雄"), QStringLiteral("黃淑芬")};
    for (const QString &a : advisers)
        fx.stores.advisers.append(adviserItem(a));
    fx.host->adviserFilterReceived(QStringLiteral("陳大華,林美玲,張志明,"));
    const QStringList remarks{QStringLiteral("台指期早盤開高走低，留意月線支撐"),
                              QStringLiteral("電子權值股轉強，短線偏多操作"),
                              QStringLiteral("選擇權 Put 未平倉量增加，下檔有撐"),
                              QStringLiteral("外資期貨空單減少，盤勢震盪整理"),
                              QStringLiteral("金融股量縮，觀望為宜"),
                              QStringLiteral("尾盤急拉，明日留意缺口")};
    for (int i = 0; i < 14; ++i)
        fx.stores.news.append(NewsItem(advisers[i % 4], 1 + i % 5, remarks[i % remarks.size()], 900 + i * 17 % 60 + (i / 3) * 100, i));
    fx.host->newsHistoryComplete();
    fx.live(NewsItem(advisers[0], 3, QStringLiteral("即時：台指期突破前高，量能放大"), 1325, 99));
    CommentaryView *news = fx.host->commentaryView();
    news->resize(900, 380);
    news->show();
    maybeGrab(news, QStringLiteral("news-frame"));

    AdviserPickerDialog *dlg = fx.host->openAdviserDialog();
    dlg->findChild<QListWidget *>(QStringLiteral("allAdvisersList"))->item(4)->setSelected(true);
    dlg->showSaveReply(QStringLiteral("自訂投顧人物儲存成功"));
    maybeGrab(dlg, QStringLiteral("adviser-dialog"));
    dlg->close();

    const QStringList notices{QStringLiteral("!本週六 09:00-12:00 系統維護，暫停交易"),
                              QStringLiteral("新商品「小型電子期」上市，歡迎試用"),
                              QStringLiteral("期貨保證金調整，自下週一起生效"),
                              QStringLiteral("春節期間休市公告")};
    for (int i = 0; i < notices.size(); ++i)
        fx.stores.notices.append(noticeItem(notices[i], 46000.0 + i * 3));
    fx.host->loginSucceeded();
    fx.host->noticesComplete();
    NoticeMarquee *m = fx.host->marquee();
    m->resize(480, 22);
    m->show();
    for (int i = 0; i < 4; ++i)
        fx.host->marqueeTick();
    maybeGrab(m, QStringLiteral("marquee"));
    NoticesDialog *nd = fx.host->openNotices();
    nd->selectRow(1);
    maybeGrab(nd, QStringLiteral("notice-dialog"));
    nd->close();

    AccountInfoDialog *ui = fx.host->openAccountInfo();
    maybeGrab(ui, QStringLiteral("user-info"));
    ui->close();

    const QStringList classes{"TXF", "MXF", "EXF", "FXF", "TEF"};
    const QStringList names{QStringLiteral("台指期"), QStringLiteral("小台指"), QStringLiteral("電子期"),
                            QStringLiteral("金融期"), QStringLiteral("台灣50")};
    for (int i = 0; i < classes.size(); ++i) {
        ProductMasterRecordWriter p;
        p.setClassCode(classes[i]).setProductId(classes[i] + "1").setProductName(names[i]).setAcceptsOrders(i == 3 ? 0 : 1);
        fx.stores.productMaster.append(p.bytes());
        ClassParamRecordWriter c;
        c.setClassCode(classes[i]).setOrderState(i == 3 ? 0 : 1).setPointValue(uint16_t(200 / (i + 1))).setBuyFee(50).setSellFee(50)
            .setLotsPerOrder(10).setTotalLots(30).setOvernightDays(uint16_t(i % 2 ? 5 : 0)).setOvernightLots(10)
            .setMaxMovePerLot(100).setOpeningMaxMove(300).setNoNewBandPercent(7).setForcedCloseBandPercent(9)
            .setNoNewBandPoints(500).setForcedCloseBandPoints(700);
        fx.stores.classParams.append(c.bytes());
    }
    ProductTermsDialog *pi = fx.host->openProductTerms();
    pi->selectRow(2);
    maybeGrab(pi, QStringLiteral("product-info"));
    pi->close();

    ChangePasswordDialog *cp = fx.host->openChangePassword();
    cp->findChild<QLineEdit *>(QStringLiteral("oldPasswordEdit"))->setText("OLD123");
    cp->findChild<QLineEdit *>(QStringLiteral("newPasswordEdit"))->setText("NEW1");
    cp->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit"))->setText("NEW1");
    cp->showChangeFailed(QStringLiteral("密碼變更失敗"));
    maybeGrab(cp, QStringLiteral("change-password"));
    cp->close();
    return 0;
}
