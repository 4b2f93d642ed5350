#pragma once

#include <QDialog>

class QTimer;

// "系統結算": shown while the server settles the day; closes itself a moment after the end.
class SettlementNoticeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettlementNoticeDialog(QWidget *parent = nullptr);
    static constexpr int CloseDelayMs = 1000;
    // The settlement ended: close a moment later.
    void closeSoon();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *m_closeTimer;
};
