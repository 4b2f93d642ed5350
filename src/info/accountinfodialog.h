#pragma once

// "會員資訊": account, default quota, commentary permission and status.

#include <QDialog>

class QLabel;
struct InfoNewsContext;

class AccountInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AccountInfoDialog(const InfoNewsContext *ctx, QWidget *parent = nullptr);

    // Writes the values; blank (quota "0") until the account data has arrived.
    void fill();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_accountLabel = nullptr;
    QLabel *m_defaultQuotaLabel = nullptr;
    QLabel *m_commentaryLabel = nullptr;
    QLabel *m_accountStatusLabel = nullptr;
    const InfoNewsContext *m_ctx;
};
