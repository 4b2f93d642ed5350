#pragma once

// The adviser choice dialog "電視解盤人物設定": all advisers on the left, the chosen ones on the
// right, at most the account's quota of them, saved on the server with message 6103.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
struct InfoNewsContext;

class AdviserPickerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AdviserPickerDialog(InfoNewsContext *ctx, QWidget *parent = nullptr);

    // Status line.
    void showAnserReply(const QString &text);
    QString statusText() const;
    // All advisers from the adviser store (an empty store leaves the list as it is).
    void fillAnserList();
    // What happens on show; public so that a host may run it before the first paint.
    void prepare();

    void addBtnClick();
    void deleteBtnClick();
    void updateBtnClick();
    void refreshAnserBtnClick();

    QStringList chosen() const;
    QString savedListText() const { return m_saved; }

    QListWidget *AnserList = nullptr;
    QListWidget *MyAnserList = nullptr;
    QPushButton *AddBtn = nullptr;
    QPushButton *DeleteBtn = nullptr;
    QPushButton *UpdateBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QPushButton *RefreshAnserBtn = nullptr;
    QLabel *lAnserNum = nullptr;
    QLabel *MsgPanel = nullptr;
    QTimer *EnableBtnTime = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    InfoNewsContext *m_ctx;
    QString m_saved;
    bool m_prepared = false;
};
