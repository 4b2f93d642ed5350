#include "info/infonewshost.h"

#include "info/newsrules.h"
#include "info/noticemarquee.h"
#include "info/noticerules.h"
#include "info/changepassworddialog.h"
#include "info/commentaryview.h"
#include "info/adviserpickerdialog.h"
#include "info/producttermsdialog.h"
#include "info/noticesdialog.h"
#include "info/accountinfodialog.h"
#include "protocol/packet.h"
#include "protocol/recordstore.h"
#include "session/appfolders.h"
#include "session/connectionmanager.h"
#include "session/logindialog.h"
#include "ui/slidingpopup.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

InfoNewsHost::InfoNewsHost(const ProtocolStores &stores, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_stores(stores), m_dialogParent(dialogParent)
{
    m_ctx.news = &stores.news;
    m_ctx.advisers = &stores.advisers;
    m_ctx.notices = &stores.notices;
    m_ctx.productMaster = &stores.productMaster;
    m_ctx.classParams = &stores.classParams;

    m_news = new CommentaryView;
    m_news->setNewsStore(&stores.news);
    m_news->setAdviserFilter(m_ctx.selectedAdvisers);
    m_marquee = new NoticeMarquee;
    connect(m_marquee, &NoticeMarquee::clicked, this, [this] { openNotices(); });

    m_marqueeTimer = new QTimer(this);
    m_marqueeTimer->setObjectName(QStringLiteral("marqueeTimer"));
    m_marqueeTimer->setInterval(1000);
    connect(m_marqueeTimer, &QTimer::timeout, this, &InfoNewsHost::marqueeTick);
    m_marqueeTimer->start();
}

InfoNewsHost::~InfoNewsHost()
{
    delete m_adviserDlg.data();
    delete m_noticeDlg.data();
    delete m_accountInfoDlg.data();
    delete m_productTermsDlg.data();
    delete m_changePasswordDlg.data();
    delete m_news.data();
    delete m_marquee.data();
}

void InfoNewsHost::bindConnection(ConnectionManager *cm)
{
    if (!cm)
        return;
    QPointer<ConnectionManager> c(cm);
    m_ctx.tradingConnected = [c] { return c && c->isTradingConnected(); };
    m_ctx.account = [c] { return c ? c->account() : QString(); };
    m_ctx.password = [c] { return c ? c->password() : QString(); };
    m_ctx.sessionToken = [c] { return c ? c->sessionToken() : QByteArray(); };
    m_ctx.sendTrading = [c](const QByteArray &packet) {
        QTcpSocket *s = c && c->isTradingConnected() ? c->tradingSocket() : nullptr;
        return s && s->write(packet) == packet.size();
    };
    m_ctx.sendQuoteCommand = [c](const QString &word) {
        QTcpSocket *s = c && c->isQuoteConnected() ? c->quoteSocket() : nullptr;
        if (!s)
            return false;
        const QByteArray packet = buildTextCommand(word);
        return !packet.isEmpty() && s->write(packet) == packet.size();
    };
    m_ctx.firstNoticesPending = [c] { return c && c->firstNoticesPending(); };
    m_ctx.clearFirstNotices = [c] {
        if (c)
            c->clearFirstNotices();
    };
}

void InfoNewsHost::setCompactNoticeLabel(QLabel *label)
{
    m_compactLabel = label;
    if (label && m_marquee) {
        label->setText(m_marquee->text());
        label->adjustSize();
    }
}

void InfoNewsHost::setCommentarySound(bool on)
{
    if (m_news)
        m_news->setSoundOn(on);
}

void InfoNewsHost::setNewsFontSize(int points)
{
    if (m_news)
        m_news->setNewsFontSize(points);
}

template <class D>
D *InfoNewsHost::showDialog(QPointer<D> &ref, D *dlg)
{
    ref = dlg;
    // The reference goes at once on close, not only when the deferred delete runs.
    connect(dlg, &QDialog::finished, this, [&ref, dlg] {
        if (ref == dlg)
            ref = nullptr;
    });
    dlg->setAttribute(Qt::WA_DeleteOnClose, true);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
    return dlg;
}

AdviserPickerDialog *InfoNewsHost::openAdviserDialog()
{
    if (m_adviserDlg)
        return m_adviserDlg.data();
    auto *dlg = new AdviserPickerDialog(&m_ctx, m_dialogParent);
    // Whatever closes it, the view is rebuilt with the list then current.
    connect(dlg, &QDialog::finished, this, [this] {
        m_adviserDlg = nullptr;
        if (m_news)
            m_news->rebuild();
    });
    return showDialog(m_adviserDlg, dlg);
}

NoticesDialog *InfoNewsHost::openNotices()
{
    if (m_noticeDlg)
        return m_noticeDlg.data();
    return showDialog(m_noticeDlg, new NoticesDialog(&m_stores.notices, m_dialogParent));
}

AccountInfoDialog *InfoNewsHost::openAccountInfo()
{
    if (m_accountInfoDlg)
        return m_accountInfoDlg.data();
    return showDialog(m_accountInfoDlg, new AccountInfoDialog(&m_ctx, m_dialogParent));
}

ProductTermsDialog *InfoNewsHost::openProductTerms()
{
    if (m_productTermsDlg)
        return m_productTermsDlg.data();
    return showDialog(m_productTermsDlg, new ProductTermsDialog(&m_ctx, m_dialogParent));
}

ChangePasswordDialog *InfoNewsHost::openChangePassword()
{
    if (m_changePasswordDlg)
        return m_changePasswordDlg.data();
    auto *dlg = new ChangePasswordDialog(&m_ctx, m_dialogParent);
    connect(dlg, &ChangePasswordDialog::changeRequested, this,
            [this](const QString &newPassword) { m_requestedPassword = newPassword; });
    return showDialog(m_changePasswordDlg, dlg);
}

void InfoNewsHost::memberRecordReceived(const MemberRecord &member)
{
    m_ctx.member = member;
    m_ctx.memberReceived = true;
    emit commentaryPermissionReceived(member.commentaryFlag != 0);
}

void InfoNewsHost::adviserFilterReceived(const QString &advisers)
{
    m_ctx.selectedAdvisers = cutAdviserList(advisers);
    if (m_news)
        m_news->setAdviserFilter(m_ctx.selectedAdvisers);
}

void InfoNewsHost::advisersSaved(const QString &text)
{
    if (m_ctx.pendingSent) {
        m_ctx.selectedAdvisers = m_ctx.pendingAdvisers;
        m_ctx.pendingSent = false;
        if (m_news)
            m_news->setAdviserFilter(m_ctx.selectedAdvisers);
    }
    if (m_adviserDlg)
        m_adviserDlg->showSaveReply(text);
}

void InfoNewsHost::advisersSaveFailed(const QString &text)
{
    m_ctx.pendingSent = false;
    if (m_adviserDlg)
        m_adviserDlg->showSaveReply(text);
}

void InfoNewsHost::passwordChangeFailed(const QString &text)
{
    m_requestedPassword.clear();
    if (m_changePasswordDlg)
        m_changePasswordDlg->showChangeFailed(text);
}

void InfoNewsHost::passwordChangeSucceeded()
{
    const QString newPassword = std::exchange(m_requestedPassword, QString());
    LoginDialog::rememberChangedPassword(m_settingsPath.isEmpty() ? sysDatPath() : m_settingsPath, newPassword);
}

void InfoNewsHost::closeChangePasswordDialog()
{
    if (m_changePasswordDlg)
        m_changePasswordDlg->close();
}

void InfoNewsHost::newsItemReceived(int index)
{
    if (!m_news)
        return;
    const QByteArrayView item = m_stores.news.record(index);
    if (!item.isEmpty())
        m_news->showLiveNews(item);
}

void InfoNewsHost::newsHistoryComplete()
{
    if (m_news)
        m_news->rebuild();
}

void InfoNewsHost::advisersComplete()
{
    if (m_adviserDlg)
        m_adviserDlg->fillAdviserList();
}

void InfoNewsHost::noticesComplete()
{
    if (m_noticeDlg)
        m_noticeDlg->fillNoticeList(&m_stores.notices);
    rebuildMarquee();
}

void InfoNewsHost::newsCleared()
{
    if (m_news)
        m_news->clearNewsView();
}

void InfoNewsHost::rebuildMarquee()
{
    const bool popUp = m_loginPopup || (m_ctx.firstNoticesPending && m_ctx.firstNoticesPending());
    MarqueeContent content;
    try {
        content = buildMarquee(m_stores.notices);
    } catch (...) {
        content = {};
    }
    if (m_marquee)
        m_marquee->setText(content.text);
    if (popUp)
        for (const QString &text : content.urgent)
            showFadeMessage(text, MsgKind::Info);
    if (m_compactLabel) {
        m_compactLabel->setText(content.text);
        m_compactLabel->adjustSize();
    }
    m_loginPopup = false;
    if (m_ctx.clearFirstNotices)
        m_ctx.clearFirstNotices();
}

void InfoNewsHost::marqueeTick()
{
    if (m_marquee)
        m_marquee->step();
    if (m_compactLabel && !m_compactLabel->text().isEmpty()) {
        const QWidget *strip = m_compactLabel->parentWidget();
        const int stripWidth = strip ? strip->width() : 0;
        m_compactLabel->move(marqueeStep(m_compactLabel->x(), m_compactLabel->width(), stripWidth), m_compactLabel->y());
    }
    QCoreApplication::processEvents();
}
