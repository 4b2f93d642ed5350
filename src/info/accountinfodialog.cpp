#include "info/accountinfodialog.h"

#include "info/accountrules.h"
#include "info/infonewscontext.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AccountInfoDialog::AccountInfoDialog(const InfoNewsContext *ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("AccountInfoDialog"));
    setWindowTitle(QStringLiteral("會員資訊"));
    setModal(true);
    m_accountLabel = new QLabel(this);
    m_defaultQuotaLabel = new QLabel(QStringLiteral("0"), this);
    m_commentaryLabel = new QLabel(this);
    m_accountStatusLabel = new QLabel(this);
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    m_defaultQuotaLabel->setObjectName(QStringLiteral("defaultQuotaLabel"));
    m_commentaryLabel->setObjectName(QStringLiteral("commentaryLabel"));
    m_accountStatusLabel->setObjectName(QStringLiteral("accountStatusLabel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("帳號："), m_accountLabel);
    form->addRow(QStringLiteral("預設額度："), m_defaultQuotaLabel);
    form->addRow(QStringLiteral("電視解盤："), m_commentaryLabel);
    form->addRow(QStringLiteral("狀態："), m_accountStatusLabel);

    auto *close = new QPushButton(QStringLiteral("關閉"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(300, 180);
}

void AccountInfoDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fill();
}

void AccountInfoDialog::fill()
{
    if (!m_ctx || !m_ctx->memberReceived || m_ctx->member.name.trimmed().isEmpty())
        return;
    m_accountLabel->setText(m_ctx->account ? m_ctx->account() : QString());
    m_defaultQuotaLabel->setText(QString::number(m_ctx->member.defaultQuota));
    m_commentaryLabel->setText(commentaryText(m_ctx->member.commentaryFlag));
    m_accountStatusLabel->setText(memberStatusText(m_ctx->member.status, m_ctx->member.accountState));
}
