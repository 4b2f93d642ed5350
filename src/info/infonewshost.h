#pragma once

// InfoNewsHost: the commentary, the system notices and the account dialogs, ready for the main
// window to place and wire.
//
// Construct it with the main window's stores and the main window as the parent of its dialogs,
// then either bindConnection(connectionManager) or fill context() by hand (tests do).
//
// Widgets and where they go:
//   commentaryView()   CommentaryView, fills the "電視解盤" tab NewsTab of the lower page control; give it
//                 the tab's widget as parent or put it in the tab's layout.
//   marquee()     NoticeMarquee (a dark strip with the scrolling notice line), the strip at the top right beside the
//                 menu bar (e.g. QMenuBar::setCornerWidget(host->marquee(), Qt::TopRightCorner)).
//   setCompactNoticeLabel(label)  the compact window's lSysNote1; it gets the same text and
//                 moves the same way inside its own parent.
//
// Menu items and buttons:
//   NewsAnserSysItem "電視解盤人物設定", CFGSetupBtn "人物設定"  -> openAdviserDialog()
//   UseCFASound "啟用解盤通知音效" (checkable)                   -> setCommentarySound(checked)
//   SysNoticeItem "系統公告" (menu "公告"), a click on the marquee -> openNotices()
//     (the marquee's clicked() is already connected)
//   UserInfoItem "會員資訊" -> openAccountInfo(); ProductInfoItem "商品資訊" -> openProductTerms();
//   ChgPwdItem "變更密碼" -> openChangePassword()
//   The font-size preference -> setNewsFontSize(points).
//
// Events to forward (TradingEvents / QuoteEvents, same names):
//   memberRecordReceived(member)   also emits commentaryPermissionReceived(flag != 0): show NewsTab and
//                                  NewsAnserSysItem exactly then
//   adviserFilterReceived(text)    then the session sends "STKSERVERLIST" (ConnectionManager::userAnalyzerReceived)
//   advisersSaved(text), advisersSaveFailed(text)
//   passwordChangeFailed(text)
//   passwordChanged: call passwordChangeSucceeded(), then forward to ConnectionManager::passwordChanged, whose hook
//                    closeChangePasswordDialog() should call closeChangePasswordDialog() here
//   newsItemReceived(index), newsHistoryComplete(), advisersComplete(), noticesComplete(),
//   newsCleared()
//   tradingLoginSucceeded: call loginSucceeded() (urgent notices of the next list pop up)
//
// At exit the main window calls cleanupSoundFiles() (the commentary sound leaves no file anyway).

#include "info/infonewscontext.h"
#include "info/noticemarquee.h"
#include "info/changepassworddialog.h"
#include "info/commentaryview.h"
#include "info/adviserpickerdialog.h"
#include "info/producttermsdialog.h"
#include "info/noticesdialog.h"
#include "info/accountinfodialog.h"

#include <QObject>
#include <QPointer>

class ConnectionManager;
class QLabel;
class QTimer;
class QWidget;
struct ProtocolStores;

class InfoNewsHost : public QObject
{
    Q_OBJECT
public:
    explicit InfoNewsHost(const ProtocolStores &stores, QWidget *dialogParent = nullptr, QObject *parent = nullptr);
    ~InfoNewsHost() override;

    InfoNewsContext &context() { return m_ctx; }
    // Session values and sending from the connection manager (trading and quote sockets).
    void bindConnection(ConnectionManager *connection);

    CommentaryView *commentaryView() const { return m_news.data(); }
    NoticeMarquee *marquee() const { return m_marquee.data(); }
    void setCompactNoticeLabel(QLabel *label);

    // Preferences.
    void setCommentarySound(bool on);
    void setNewsFontSize(int points);

    // Dialogs: application-modal, deleted on close. Each returns the open dialog.
    AdviserPickerDialog *openAdviserDialog();
    NoticesDialog *openNotices();
    AccountInfoDialog *openAccountInfo();
    ProductTermsDialog *openProductTerms();
    ChangePasswordDialog *openChangePassword();
    AdviserPickerDialog *adviserDialog() const { return m_adviserDlg.data(); }
    NoticesDialog *noticesDialog() const { return m_noticeDlg.data(); }
    ChangePasswordDialog *changePasswordDialog() const { return m_changePasswordDlg.data(); }
    AccountInfoDialog *accountInfoDialog() const { return m_accountInfoDlg.data(); }
    ProductTermsDialog *productTermsDialog() const { return m_productTermsDlg.data(); }

    // --- trading channel
    void memberRecordReceived(const MemberRecord &member);
    void adviserFilterReceived(const QString &advisers);
    void advisersSaved(const QString &text);
    void advisersSaveFailed(const QString &text);
    void passwordChangeFailed(const QString &text);
    // "CHGPWD_SUCCESS", before the session ends: the remembered password in Sys.dat becomes the
    // new one (remembering on) or is cleared, so that the next login does not offer the old one.
    void passwordChangeSucceeded();
    // Sys.dat for the above; the user's own file when not set.
    void setSettingsPath(const QString &path) { m_settingsPath = path; }
    void closeChangePasswordDialog();
    void loginSucceeded() { m_loginPopup = true; }
    bool loginPopupPending() const { return m_loginPopup; }

    // --- quote channel
    void newsItemReceived(int index);
    void newsHistoryComplete();
    void advisersComplete();
    void noticesComplete();
    void newsCleared();

    // The marquee from the notice store; urgent notices pop up when the login flag is set.
    void rebuildMarquee();
    void marqueeTick();

signals:
    void commentaryPermissionReceived(bool granted);

private:
    QTimer *m_marqueeTimer = nullptr; // 1000 ms marquee tick, running from construction
    template <class D> D *showDialog(QPointer<D> &ref, D *dlg);

    const ProtocolStores &m_stores;
    QWidget *m_dialogParent;
    InfoNewsContext m_ctx;
    QPointer<CommentaryView> m_news;
    QPointer<NoticeMarquee> m_marquee;
    QPointer<QLabel> m_compactLabel;
    bool m_loginPopup = false;
    QString m_settingsPath;
    QString m_requestedPassword; // the new password of the change awaiting its answer; memory only

    QPointer<AdviserPickerDialog> m_adviserDlg;
    QPointer<NoticesDialog> m_noticeDlg;
    QPointer<AccountInfoDialog> m_accountInfoDlg;
    QPointer<ProductTermsDialog> m_productTermsDlg;
    QPointer<ChangePasswordDialog> m_changePasswordDlg;
};
